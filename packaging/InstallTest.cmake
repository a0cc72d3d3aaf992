# Installs the build into a fresh prefix and checks that every installed file
# of the program lands where the desktop looks for it.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=bin -DDATADIR=share -DMETAINFO=name.metainfo.xml
#         -P InstallTest.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(missing "")
foreach(path
    "${BINDIR}/quorrel"
    "${BINDIR}/quorrel-cli"
    "${DATADIR}/applications/quorrel.desktop"
    "${DATADIR}/metainfo/${METAINFO}"
    "${DATADIR}/icons/hicolor/32x32/apps/quorrel.png")
  if(NOT EXISTS "${PREFIX}/${path}")
    list(APPEND missing "${path}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
