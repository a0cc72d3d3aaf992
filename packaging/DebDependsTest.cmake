# Makes the Debian package of the build and checks what it depends on: the
# packages loaded at run time, which no library scan finds, and the package
# of every library in the table that a program of the package links.
#   cmake -DBUILD_DIR=... -DWORK=... -DCPACK=... -DOBJDUMP=... -P DebDependsTest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${WORK}" --config "${BUILD_DIR}/CPackConfig.cmake"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${output}")
endif()
file(GLOB package "${WORK}/quorrel_*.deb")
execute_process(COMMAND dpkg-deb -f "${package}" Depends OUTPUT_VARIABLE depends RESULT_VARIABLE result)
execute_process(COMMAND dpkg-deb -x "${package}" "${WORK}/files" RESULT_VARIABLE unpacked)
if(NOT result EQUAL 0 OR NOT unpacked EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot read ${package}")
endif()
string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${depends}")
string(REGEX REPLACE "[ \n]" "" depends "${depends}")
string(REPLACE "," ";" depends "${depends}")

# The libraries the programs link, as the dynamic linker is to find them.
set(needed "")
foreach(program quorrel quorrel-cli)
  execute_process(COMMAND "${OBJDUMP}" -p "${WORK}/files/usr/bin/${program}" OUTPUT_VARIABLE headers
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the package has no readable usr/bin/${program}")
  endif()
  string(REGEX MATCHALL "NEEDED +[^\n]+" found "${headers}")
  list(APPEND needed ${found})
endforeach()
list(TRANSFORM needed REPLACE "NEEDED +" "")

set(wanted qt6-qpa-plugins qt6-translations-l10n fonts-noto-cjk)
# Linked library and its package.
foreach(pair libQt6Widgets.so.6:libqt6widgets6 libQt6Gui.so.6:libqt6gui6 libQt6Core.so.6:libqt6core6
             libpng16.so.16:libpng16-16 libjpeg.so.62:libjpeg62-turbo libz.so.1:zlib1g)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 library)
  list(GET pair 1 name)
  if(library IN_LIST needed)
    list(APPEND wanted ${name})
  endif()
endforeach()

set(missing "")
foreach(name ${wanted})
  if(NOT name IN_LIST depends)
    list(APPEND missing ${name})
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(missing)
  message(FATAL_ERROR "The package does not depend on ${missing} (it depends on ${depends}; the programs link ${needed})")
endif()
message(STATUS "The package depends on ${wanted}, among ${depends}")
