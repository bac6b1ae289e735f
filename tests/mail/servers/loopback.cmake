# Reads loopback.txt (the mail test servers' addresses and ports) into
# ZORVA_LOOPBACK_<name> (the address) and ZORVA_LOOPBACK_<name>_PORT, and
# writes loopback.h for the C++ tests and benchmarks, which link the
# interface target zorva_loopback to find it. Included by tests/mail and
# bench; read once.
include_guard(GLOBAL)

set(ZORVA_LOOPBACK_TABLE ${CMAKE_CURRENT_LIST_DIR}/loopback.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZORVA_LOOPBACK_TABLE})
file(STRINGS ${ZORVA_LOOPBACK_TABLE} zorva_loopback_lines REGEX "^[A-Za-z]")

set(zorva_loopback_entries "")
foreach(line IN LISTS zorva_loopback_lines)
  if(NOT line MATCHES "^([A-Za-z][A-Za-z0-9]*)[ \t]+(127\\.[0-9]+\\.[0-9]+\\.[0-9]+)[ \t]+([0-9]+)")
    message(FATAL_ERROR "loopback.txt: cannot read \"${line}\"")
  endif()
  set(ZORVA_LOOPBACK_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  set(ZORVA_LOOPBACK_${CMAKE_MATCH_1}_PORT ${CMAKE_MATCH_3})
  string(APPEND zorva_loopback_entries
         "inline constexpr Endpoint ${CMAKE_MATCH_1}{\"${CMAKE_MATCH_2}\", ${CMAKE_MATCH_3}};\n")
endforeach()

set(ZORVA_LOOPBACK_INCLUDE ${PROJECT_BINARY_DIR}/generated/loopback)
file(CONFIGURE OUTPUT ${ZORVA_LOOPBACK_INCLUDE}/loopback.h CONTENT [[
#pragma once

// Made by CMake from tests/mail/servers/loopback.txt: the loopback
// addresses and ports of the mail test servers and benchmarks.

#include <QMetaType>
#include <QString>

namespace zorva::test::loopback {

struct Endpoint
{
    const char *address = "";
    unsigned short port = 0;

    QString host() const { return QString::fromLatin1(address); }
};

@zorva_loopback_entries@
} // namespace zorva::test::loopback

// For test data tables.
Q_DECLARE_METATYPE(zorva::test::loopback::Endpoint)
]] @ONLY)

add_library(zorva_loopback INTERFACE)
target_include_directories(zorva_loopback INTERFACE ${ZORVA_LOOPBACK_INCLUDE})
