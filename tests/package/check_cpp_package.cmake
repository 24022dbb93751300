# The C++ package from outside the tree: installs the build BUILD into a
# prefix under WORK, configures and builds the stand-alone project EXAMPLE
# against it with find_package(orvel), runs the example and checks its output.
#   cmake -DBUILD=... -DEXAMPLE=... -DWORK=... -DGENERATOR=... -DCOMPILER=... -P check_cpp_package.cmake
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
run("configuring the example" ${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/example -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release)
file(STRINGS ${WORK}/example/CMakeCache.txt found REGEX "^orvel_DIR:")
if(NOT found MATCHES "^orvel_DIR:PATH=${prefix}/")
  message(FATAL_ERROR "find_package(orvel) did not take the installed package: ${found}")
endif()
run("building the example" ${CMAKE_COMMAND} --build ${WORK}/example)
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
message(STATUS "the example built against ${prefix} and printed what it should")
