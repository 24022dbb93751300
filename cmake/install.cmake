# The host-free kernels as a C++ package. `cmake --install <build>` puts
#   <prefix>/lib/liborvel_kernels.a                 the kernels and core helpers
#   <prefix>/lib/liborvel_mincut.a                  the min-cut kernels (orvel::mincut,
#                                                   linking the maxflow library)
#   <prefix>/include/orvel/<family>.h               one header per kernel family
#   <prefix>/include/orvel/core/*.h, kernels/...    the headers those include, and
#                                                   only those (a family's detail/
#                                                   helpers among them, never listed
#                                                   in <orvel/<family>.h>)
#   <prefix>/lib/cmake/orvel/                       orvelConfig.cmake and friends
# so that find_package(orvel) gives the target orvel::kernels with
# <prefix>/include alone on the include path, and code writes
#   #include <orvel/graph.h>
# The installed headers include each other as <orvel/...>
# (cmake/installHeaders.cmake rewrites them at install time), so that a
# user's own core/arrays.h or kernels/... cannot stand in for them.
# The family headers are made from the kernel headers present at configure time.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(orvelPackageDir ${CMAKE_INSTALL_LIBDIR}/cmake/orvel)
set(orvelFamilyDir ${PROJECT_BINARY_DIR}/include/orvel)

# <orvel/...> from the family headers here; "core/..." and "kernels/..."
# from the source root in the build tree.
target_include_directories(orvel_kernels PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
                                                $<INSTALL_INTERFACE:include>)
target_compile_features(orvel_kernels INTERFACE cxx_std_20)
set_target_properties(orvel_kernels PROPERTIES EXPORT_NAME kernels)

install(TARGETS orvel_kernels EXPORT orvelTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The min-cut kernels (orvel::mincut), where the maxflow library was found:
# they link it.
if(TARGET orvel_mincut)
  set_target_properties(orvel_mincut PROPERTIES EXPORT_NAME mincut)
  install(TARGETS orvel_mincut EXPORT orvelTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

file(GLOB orvelFamilies LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/kernels
     CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/kernels/*)
set(orvelFamilyHeaders "")
foreach(family ${orvelFamilies})
  if(family STREQUAL "mincut" AND NOT TARGET orvel_mincut)
    continue()
  endif()
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/kernels/${family}/*.h)
  if(NOT headers)
    continue()
  endif()
  set(includes "")
  foreach(header ${headers})
    string(APPEND includes "#include \"${header}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${orvelFamilyDir}/${family}.h CONTENT
       "#pragma once\n// The ${family} kernels of Orvel (namespace orvel); each kernel header is its manual.\n${includes}"
       @ONLY)
  list(APPEND orvelFamilyHeaders ${orvelFamilyDir}/${family}.h)
endforeach()
install(CODE "set(orvelSource \"${PROJECT_SOURCE_DIR}\")
set(orvelFamilyHeaders \"${orvelFamilyHeaders}\")
set(orvelStage \"${PROJECT_BINARY_DIR}/installedHeaders\")
include(\"${PROJECT_SOURCE_DIR}/cmake/installHeaders.cmake\")")

install(EXPORT orvelTargets NAMESPACE orvel:: FILE orvelTargets.cmake
        DESTINATION ${orvelPackageDir})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/orvelConfig.cmake CONTENT
     "include(CMakeFindDependencyMacro)\nfind_dependency(Threads)\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/orvelTargets.cmake\")\n" @ONLY)
# Before 1.0 a minor version may change the interfaces.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orvelConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orvelConfig.cmake ${PROJECT_BINARY_DIR}/orvelConfigVersion.cmake
        DESTINATION ${orvelPackageDir})
