# Run by `cmake --install`: installs the public headers, the family headers
# and every header they include, no other, under <prefix>/include/orvel, each
# with its includes of "core/..." and "kernels/..." rewritten to
# <orvel/core/...> and <orvel/kernels/...>. In the sources those names are
# found through the source root; installed, they would be found through
# whatever folder a user's project puts first on its include path, where a
# core/arrays.h of its own is a common name. The rewritten copies are made
# here, at install time, so the sources keep their include lines.
#
# Set by the install rule: orvelSource (the source root), orvelFamilyHeaders
# (the generated <family>.h files), orvelStage (a folder of the build tree).
cmake_minimum_required(VERSION 3.25)

# Copies FILE to STAGE/orvel/NAME with its project includes rewritten and
# appends the names it includes to the list LISTVAR.
function(orvel_stage_header file name listVar)
  file(READ ${file} text)
  string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]*\"" includes "${text}")
  set(found "")
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "\"((core|kernels)/[^\"]+)\"")
      message(FATAL_ERROR "${file}: an include the installed headers cannot resolve: ${include}")
    endif()
    list(APPEND found ${CMAKE_MATCH_1})
  endforeach()
  string(REGEX REPLACE "(#[ \t]*include[ \t]*)\"((core|kernels)/[^\"]+)\"" "\\1<orvel/\\2>"
         text "${text}")
  file(WRITE ${orvelStage}/orvel/${name} "${text}")
  set(${listVar} ${${listVar}} ${found} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${orvelStage})
set(queue "")
foreach(family IN LISTS orvelFamilyHeaders)
  get_filename_component(name ${family} NAME)
  orvel_stage_header(${family} ${name} queue)
endforeach()
set(done "")
while(queue)
  list(POP_FRONT queue name)
  if(name IN_LIST done)
    continue()
  endif()
  list(APPEND done ${name})
  if(NOT EXISTS ${orvelSource}/${name})
    message(FATAL_ERROR "an installed header includes ${name}, which is not in ${orvelSource}")
  endif()
  orvel_stage_header(${orvelSource}/${name} ${name} queue)
endwhile()
file(INSTALL ${orvelStage}/orvel DESTINATION ${CMAKE_INSTALL_PREFIX}/include)
