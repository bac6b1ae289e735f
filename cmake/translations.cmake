# The program's translations.
#
# translations/zorva-hq.ts is the template: every tr() and
# QCoreApplication::translate() text of the program under its class's
# context, with no translation. translations/zorva-hq_<lang>.ts holds the
# same texts translated into one language. The build turns each of those
# into zorva-hq_<lang>.qm with Qt 5's lrelease (Debian: qttools5-dev for the
# CMake functions, qttools5-dev-tools for the tools), puts the .qm files in
# <build>/translations, where the program finds them when started from its
# build tree, and installs them to ${CMAKE_INSTALL_DATADIR}/zorva-hq/translations.
#
# `cmake --build <dir> --target zorva_lupdate` runs lupdate over every
# source folder and rewrites the template and each language's file with the
# texts the sources hold now (a translated text stays; a new one comes in
# unfinished; one the sources lost is dropped). Not part of the default
# build.
find_package(Qt5LinguistTools 5.15 REQUIRED)

set(ZORVA_TRANSLATIONS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zorva-hq/translations)
set(ZORVA_TRANSLATIONS_BUILD_DIR ${PROJECT_BINARY_DIR}/translations)

set(zorva_ts ${PROJECT_SOURCE_DIR}/translations/zorva-hq.ts)
file(GLOB zorva_language_ts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/translations/zorva-hq_*.ts)

set_source_files_properties(${zorva_language_ts} PROPERTIES OUTPUT_LOCATION ${ZORVA_TRANSLATIONS_BUILD_DIR})
qt5_add_translation(zorva_qm ${zorva_language_ts})
add_custom_target(zorva_translations ALL DEPENDS ${zorva_qm})
install(FILES ${zorva_qm} DESTINATION ${ZORVA_TRANSLATIONS_INSTALL_DIR})

add_custom_target(zorva_lupdate
  COMMAND Qt5::lupdate -recursive -extensions cpp,h -locations relative -no-obsolete
          -source-language en ${PROJECT_SOURCE_DIR}/src -ts ${zorva_ts} ${zorva_language_ts}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Rewriting the translation files in translations/ from the sources"
  VERBATIM)
