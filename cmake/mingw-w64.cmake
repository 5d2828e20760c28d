# Cross build for 64-bit Windows with MinGW-w64 (Debian's posix-threads
# flavour), linked statically so that kavrid.exe needs no runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, when it is there, with the address space laid
# out the same way on every run (setarch -R): Wine's loader stands at a fixed
# address and needs the page of the shared user data above it free, within
# reach of a heap placed at random, which lands on it now and then (Wine then
# ends with status 1 at once, having run nothing).
find_program(KAVRID_WINE wine)
find_program(KAVRID_SETARCH setarch)
# A system that refuses the fixed layout (a container's filter) runs Wine as
# it is.
if(KAVRID_SETARCH)
  execute_process(COMMAND ${KAVRID_SETARCH} -R true RESULT_VARIABLE KAVRID_SETARCH_REFUSED
                  OUTPUT_QUIET ERROR_QUIET)
  if(KAVRID_SETARCH_REFUSED)
    unset(KAVRID_SETARCH CACHE)
    set(KAVRID_SETARCH "")
  endif()
endif()
if(KAVRID_WINE AND KAVRID_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KAVRID_SETARCH} -R ${KAVRID_WINE})
elseif(KAVRID_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KAVRID_WINE})
endif()
