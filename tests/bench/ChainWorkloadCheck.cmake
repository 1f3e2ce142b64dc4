# Runs the chain workload with ARGS and --check, and passes when it exits 0 (its enter count is
# the one the workload's geometry gives) and prints exactly one line starting with EXPECT.
#   cmake -DPROGRAM=path -DARGS="--n 3 ..." -DEXPECT="chain: n=3 ..." -P ChainWorkloadCheck.cmake
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND "${PROGRAM}" ${args} --check RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "chain_workload exited with ${rc}")
endif()
string(REGEX REPLACE "([][+.*?^$()|\\])" "\\\\\\1" expect "${EXPECT}")
if(NOT out MATCHES "^${expect} enters=[0-9]+ usec=[0-9]+ per_frame_us=[0-9]+\\.[0-9][0-9]\n$")
  message(FATAL_ERROR "unexpected output line: ${out}")
endif()
