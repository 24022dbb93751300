# The C++ package from outside the tree: installs the build BUILD into a
# prefix under WORK, configures and builds the stand-alone project EXAMPLE
# against it with find_package(orvel), runs the example and checks its output;
# then compiles every installed header alone and the family headers together,
# in a project with its own core/... and kernels/... headers of the same names
# ahead on its include path, and checks that only what the family headers
# include is installed. WITH_MINCUT is the build's ORVEL_WITH_MINCUT: off, no
# min-cut family is installed.
#   cmake -DSOURCE=... -DBUILD=... -DEXAMPLE=... -DWORK=... -DGENERATOR=... -DCOMPILER=...
#         -DWITH_MINCUT=... -P check_cpp_package.cmake
cmake_minimum_required(VERSION 3.25)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
# Only the prefix may supply the package: no package registry, no build tree.
function(build project source binary)
  run("configuring ${project}" ${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release)
  file(STRINGS ${binary}/CMakeCache.txt found REGEX "^orvel_DIR:")
  if(NOT found MATCHES "^orvel_DIR:PATH=${prefix}/")
    message(FATAL_ERROR "find_package(orvel) did not take the installed package: ${found}")
  endif()
  run("building ${project}" ${CMAKE_COMMAND} --build ${binary})
endfunction()
build("the example" ${EXAMPLE} ${WORK}/example)
run("running the example" ${WORK}/example/decode_chain)

# The exact max-marginals of the chain, normalised: brute force over its 8
# labellings gives 28/37, 8/11 and 16/19 for state 1 of nodes 1, 2 and 3.
set(expected "node 1: belief 0.7568 0.2432 -> state 1
node 2: belief 0.7273 0.2727 -> state 1
node 3: belief 0.8421 0.1579 -> state 1
")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "the example printed\n${output}\ninstead of\n${expected}")
endif()

# Each kernel family of the sources has its header. Every installed header
# compiles on its own, and the family headers all together.
file(GLOB families RELATIVE ${prefix}/include ${prefix}/include/orvel/*.h)
file(GLOB kernelHeaders RELATIVE ${SOURCE}/kernels ${SOURCE}/kernels/*/*.h)
foreach(header ${kernelHeaders})
  get_filename_component(family ${header} DIRECTORY)
  if(family STREQUAL "mincut" AND NOT WITH_MINCUT)
    continue()
  endif()
  if(NOT "orvel/${family}.h" IN_LIST families)
    message(FATAL_ERROR "no family header orvel/${family}.h among the installed ${families}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${prefix}/include ${prefix}/include/*.h)

# Only the family headers and what they include, directly or not.
set(reached ${families})
set(queue ${families})
while(queue)
  list(POP_FRONT queue header)
  file(READ ${prefix}/include/${header} text)
  string(REGEX MATCHALL "#[ \t]*include[ \t]*[<\"]orvel/[^>\"]+" includes "${text}")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^.*[<\"]" "" include "${include}")
    if(NOT include IN_LIST reached)
      list(APPEND reached ${include})
      list(APPEND queue ${include})
    endif()
  endforeach()
endwhile()
set(extra ${installed})
list(REMOVE_ITEM extra ${reached})
if(extra)
  message(FATAL_ERROR "installed, yet no family header includes them: ${extra}")
endif()

# The user's project has headers of its own under the names of Orvel's
# (core/arrays.h is a common one), first on its include path: each defines
# a constant, so that a source reading both sees which one it got.
set(headers ${WORK}/headers)
set(own ${headers}/own)
set(ownNames "")
foreach(header ${installed})
  string(REGEX REPLACE "^orvel/" "" name ${header})
  if(name MATCHES "^(core|kernels)/")
    string(MAKE_C_IDENTIFIER ${name} id)
    file(WRITE ${own}/${name} "#pragma once\nnamespace user { inline constexpr int ${id} = 1; }\n")
    list(APPEND ownNames ${name})
  endif()
endforeach()
if(NOT "core/arrays.h" IN_LIST ownNames OR NOT "core/threadUse.h" IN_LIST ownNames)
  message(FATAL_ERROR "the installed headers lack core/arrays.h or core/threadUse.h: ${installed}")
endif()
set(ownChecks "")
foreach(name ${ownNames})
  string(MAKE_C_IDENTIFIER ${name} id)
  string(APPEND ownChecks "#include \"${name}\"\nstatic_assert(user::${id} == 1);\n")
endforeach()
set(sources "")
set(all "")
foreach(header ${installed})
  string(MAKE_C_IDENTIFIER ${header} name)
  file(WRITE ${headers}/${name}.cpp "#include <${header}>\n${ownChecks}")
  list(APPEND sources ${name}.cpp)
endforeach()
foreach(family ${families})
  string(APPEND all "#include <${family}>\n")
endforeach()
file(WRITE ${headers}/all.cpp "${all}${ownChecks}")
file(WRITE ${headers}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(orvel_headers LANGUAGES CXX)
find_package(orvel 0.1 REQUIRED)
add_library(headers OBJECT ${sources} all.cpp)
target_include_directories(headers BEFORE PRIVATE \${CMAKE_CURRENT_SOURCE_DIR}/own)
target_link_libraries(headers PRIVATE orvel::kernels)
")
build("the headers" ${headers} ${headers}/build)
list(LENGTH installed nInstalled)
string(REPLACE ";" ", " families "${families}")
message(STATUS "the example built against ${prefix} and printed what it should; "
               "the ${nInstalled} installed headers compile alone, ${families} together, "
               "beside the project's own headers of the same names")
