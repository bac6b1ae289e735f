# The sanitized build (-DZORVA_SANITIZE=ON): AddressSanitizer with
# LeakSanitizer, and UndefinedBehaviorSanitizer stopping at its first
# finding. Qt and Chromium are not instrumented; ASan still sees every
# allocation they make (it replaces malloc for the whole process) and checks
# our code's accesses. The run-time options and leak suppressions of the
# sanitized test pass are in tests/sanitizers/.

add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

add_library(zorva_keeplibraries OBJECT ${PROJECT_SOURCE_DIR}/tests/sanitizers/keeplibraries.cpp)

# Adds tests/sanitizers/keeplibraries.cpp to every executable defined in
# `dir` and below. Called once all folders have been added.
function(zorva_sanitize_executables dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${t} PRIVATE $<TARGET_OBJECTS:zorva_keeplibraries>)
      add_dependencies(${t} zorva_keeplibraries)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zorva_sanitize_executables(${sub})
  endforeach()
endfunction()
