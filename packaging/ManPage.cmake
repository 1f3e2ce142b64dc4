# Writes the man page: packaging/skychain.6.in with the synopsis and options that the program
# prints from its own command-line table (skychain --man-page).
#   cmake -DPROGRAM=skychain -DTEMPLATE=skychain.6.in -DOUT=skychain.6 -DVERSION=x.y.z -P ManPage.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${PROGRAM} --man-page
  OUTPUT_VARIABLE generated RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --man-page failed (${rc})")
endif()
string(FIND "${generated}" ".\\\" end of synopsis\n" split)
if(split LESS 0)
  message(FATAL_ERROR "${PROGRAM} --man-page printed no end of synopsis")
endif()
string(SUBSTRING "${generated}" 0 ${split} SKY_MAN_SYNOPSIS)
math(EXPR rest "${split} + 20")
string(SUBSTRING "${generated}" ${rest} -1 SKY_MAN_OPTIONS)
string(STRIP "${SKY_MAN_SYNOPSIS}" SKY_MAN_SYNOPSIS)
string(STRIP "${SKY_MAN_OPTIONS}" SKY_MAN_OPTIONS)
set(PROJECT_VERSION ${VERSION})
configure_file(${TEMPLATE} ${OUT} @ONLY)
