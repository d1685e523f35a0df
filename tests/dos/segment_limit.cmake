# The link of a .COM program stops with the linker script's message once
# the program outgrows its segment, and not before: segment_limit.cpp is
# linked with 40000 bytes of data, which fit, and with 63000, which with the
# stack's 4 KB do not.
#   cmake -DCOMPILER=... -DFLAGS=... -DSCRIPT=com.ld -DRUNTIME=runtime.obj
#         -DSOURCE=segment_limit.cpp -DWORK=folder -P segment_limit.cmake
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
file(MAKE_DIRECTORY ${WORK})
foreach(bytes 40000 63000)
  execute_process(
    COMMAND ${COMPILER} ${flags} -std=c++20 -DLAB6_DATA_BYTES=${bytes} -c ${SOURCE} -o ${WORK}/limit.o
    RESULT_VARIABLE compiled OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "segment_limit.cpp does not compile:\n${output}")
  endif()
  execute_process(
    COMMAND ${COMPILER} -m16 -nostdlib -static -T ${SCRIPT} -Wl,--gc-sections -Wl,--no-warn-rwx-segments
            ${WORK}/limit.o ${RUNTIME} -o ${WORK}/limit_${bytes}.elf
    RESULT_VARIABLE linked OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(bytes EQUAL 40000 AND NOT linked EQUAL 0)
    message(FATAL_ERROR "${bytes} bytes of data fit the segment, but the link failed:\n${output}")
  endif()
  if(bytes EQUAL 63000)
    if(linked EQUAL 0)
      message(FATAL_ERROR "${bytes} bytes of data and the stack outgrow the segment, but the link went through")
    endif()
    if(NOT output MATCHES "do not fit one 64 KB segment")
      message(FATAL_ERROR "the link failed, but not with the linker script's message:\n${output}")
    endif()
    message(STATUS "${bytes} bytes of data: the link stops with\n${output}")
  endif()
endforeach()
