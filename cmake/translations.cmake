# The translation template: `cmake --build <dir> --target zorva_lupdate`
# runs Qt 5's lupdate over every source folder and rewrites
# translations/zorva-hq.ts with each tr() and QCoreApplication::translate()
# text of the program, each under its class's context. A translator copies
# the template to zorva-hq_<lang>.ts and fills it in. Not part of the
# default build, and not needed for it:
# lupdate comes with Debian's qttools5-dev-tools.
find_program(ZORVA_LUPDATE NAMES lupdate
             HINTS /usr/lib/qt5/bin /usr/lib/x86_64-linux-gnu/qt5/bin
             NO_DEFAULT_PATH)
set(zorva_ts ${PROJECT_SOURCE_DIR}/translations/zorva-hq.ts)
if(ZORVA_LUPDATE)
  add_custom_target(zorva_lupdate
    COMMAND ${ZORVA_LUPDATE} -recursive -extensions cpp,h -locations relative -no-obsolete
            -source-language en ${PROJECT_SOURCE_DIR}/src -ts ${zorva_ts}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Writing the translation template translations/zorva-hq.ts"
    VERBATIM)
else()
  message(STATUS "Qt 5 lupdate not found (Debian: qttools5-dev-tools); "
                 "the zorva_lupdate target only says so")
  add_custom_target(zorva_lupdate
    COMMAND ${CMAKE_COMMAND} -E echo
            "zorva_lupdate: Qt 5 lupdate not found; install qttools5-dev-tools and configure again"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
