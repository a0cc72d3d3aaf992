# cmake -DOBJDUMP=... -DPROGRAMS=a.exe;b.exe -P NoAlignedVectorMoves.cmake
cmake_minimum_required(VERSION 3.25)
# Fails when a program holds an aligned move of a ymm or zmm register in code
# that the compiler made.
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${program}
                  OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${program}")
  endif()
  # libjpeg-turbo's AVX2 code is its own assembly, not the compiler's: each
  # function aligns its stack frame to 32 bytes itself, and the library
  # aligns its sample buffers to 32 bytes. Its functions (each after a blank
  # line, as are their local labels) are left out.
  string(ASCII 1 cut)
  string(REPLACE "\n\n" "${cut}" ours "${code}")
  string(REGEX REPLACE "${cut}[0-9a-f]+ <jsimd_[A-Za-z0-9_]*_avx2(\\.[A-Za-z0-9_]+)?>:[^${cut}]*" "" ours "${ours}")
  string(REPLACE "${cut}" "\n\n" ours "${ours}")
  string(REGEX MATCHALL "[^\n]*vmov(dqa|dqa32|dqa64|aps|apd)[ \t][^\n]*%[yz]mm[^\n]*" aligned "${ours}")
  list(LENGTH aligned count)
  if(count GREATER 0)
    list(SUBLIST aligned 0 5 shown)
    string(REPLACE ";" "\n" shown "${shown}")
    message(FATAL_ERROR "${program}: ${count} aligned wide vector moves, such as\n${shown}")
  endif()
  # The kernels are there to be looked at: 32-byte moves in some form.
  if(NOT code MATCHES "vmov[a-z0-9]*[ \t][^\n]*%ymm")
    message(FATAL_ERROR "${program}: no ymm moves at all; is this the program with the kernels?")
  endif()
endforeach()
