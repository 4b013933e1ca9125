# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process start-up on an X server (bench/startup.sh): the baseline window
# and the probe that times a program to its main window's first paint.
add_executable(bench_startup_bare ${CMAKE_CURRENT_LIST_DIR}/startup/bare_window.cpp)
target_link_libraries(bench_startup_bare PRIVATE Qt6::Widgets)

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(XCB_DAMAGE QUIET IMPORTED_TARGET xcb xcb-damage)
endif()
if(XCB_DAMAGE_FOUND)
  add_executable(bench_first_paint ${CMAKE_CURRENT_LIST_DIR}/startup/first_paint.cpp)
  target_link_libraries(bench_first_paint PRIVATE PkgConfig::XCB_DAMAGE)
  set_target_properties(bench_first_paint PROPERTIES AUTOMOC OFF)
else()
  message(STATUS "xcb-damage not found: no start-up probe (scripts/setup.sh --tests installs it)")
endif()
