# cmake -DOBJDUMP=... -DPROGRAMS=a.exe;b.exe -P SystemDllsOnly.cmake
cmake_minimum_required(VERSION 3.25)
# Fails when a program imports a DLL that Windows does not ship, such as the
# GCC runtime's (libgcc_s_seh-1.dll, libstdc++-6.dll, libwinpthread-1.dll).
set(system_dlls kernel32.dll msvcrt.dll user32.dll gdi32.dll shell32.dll advapi32.dll ole32.dll
                comdlg32.dll comctl32.dll ws2_32.dll bcrypt.dll)
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  if(NOT imports)
    message(FATAL_ERROR "${program}: no imports found")
  endif()
  foreach(import ${imports})
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${program} needs ${dll}, which Windows does not ship")
    endif()
  endforeach()
endforeach()
