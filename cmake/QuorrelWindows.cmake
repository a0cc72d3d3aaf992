# What the Windows build adds to the targets: the application manifest in
# every executable, the picture libraries, and the tests run through Wine.

enable_language(RC)

# zlib, libpng and libjpeg-turbo, cross-built statically from Debian's source
# packages by tools/windows-libraries (which ./build-windows and ./test run
# first) into a prefix of static libraries only. The prefix becomes the
# first search root, so find_package(ZLIB), (PNG) and (JPEG) find them there
# and give the same targets as on Linux: ZLIB::ZLIB, PNG::PNG, JPEG::JPEG.
set(QUORREL_WINDOWS_LIBRARIES ${PROJECT_SOURCE_DIR}/build/windows-libraries/prefix
    CACHE PATH "The picture libraries cross-built for Windows (tools/windows-libraries)")
foreach(library libz.a libpng.a libjpeg.a)
  if(NOT EXISTS ${QUORREL_WINDOWS_LIBRARIES}/lib/${library})
    message(FATAL_ERROR "${QUORREL_WINDOWS_LIBRARIES}/lib/${library} is missing: tools/windows-libraries builds "
                        "the picture libraries (./build-windows and ./test run it)")
  endif()
endforeach()
list(PREPEND CMAKE_FIND_ROOT_PATH ${QUORREL_WINDOWS_LIBRARIES})

set(QUORREL_MANIFEST ${PROJECT_SOURCE_DIR}/platform/win/manifest/quorrel.manifest)
configure_file(${PROJECT_SOURCE_DIR}/platform/win/manifest/Manifest.rc.in ${PROJECT_BINARY_DIR}/Manifest.rc @ONLY)
set_source_files_properties(${PROJECT_BINARY_DIR}/Manifest.rc PROPERTIES OBJECT_DEPENDS ${QUORREL_MANIFEST})

# Tests run under Wine in a prefix of this build's own. The tests are listed
# when CTest starts, not at build time, so that building never starts Wine.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(QUORREL_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run ${QUORREL_WINEPREFIX})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Gives every executable target of dir and the folders below it the manifest,
# but for those that bring their own (property QUORREL_OWN_MANIFEST).
function(quorrel_add_manifests dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} QUORREL_OWN_MANIFEST)
    if(type STREQUAL "EXECUTABLE" AND NOT own)
      target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/Manifest.rc)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    # Only our own folders: not the GoogleTest sources built with the tests.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${folder} ours)
    if(ours)
      quorrel_add_manifests(${folder})
    endif()
  endforeach()
endfunction()
