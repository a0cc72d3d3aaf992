# Holds the AppStream file's media types to the desktop entry's, so that a
# software centre lists the formats a file manager offers the program for.
#   cmake -DDESKTOP=quorrel.desktop -DMETAINFO=....metainfo.xml -P MediaTypesTest.cmake
file(READ "${DESKTOP}" desktop)
string(REGEX MATCH "\nMimeType=([^\n]*)" mime_line "${desktop}")
# The entry's list is already CMake's: types separated by ";".
string(REGEX REPLACE ";$" "" desktop_types "${CMAKE_MATCH_1}")
list(SORT desktop_types)

file(READ "${METAINFO}" metainfo)
string(REGEX MATCHALL "<mediatype>[^<]*</mediatype>" tags "${metainfo}")
set(metainfo_types "")
foreach(tag IN LISTS tags)
  string(REGEX REPLACE "</?mediatype>" "" type "${tag}")
  list(APPEND metainfo_types "${type}")
endforeach()
list(SORT metainfo_types)

if(desktop_types STREQUAL "" OR NOT desktop_types STREQUAL metainfo_types)
  message(FATAL_ERROR "the desktop entry opens [${desktop_types}], the AppStream file lists [${metainfo_types}]")
endif()
