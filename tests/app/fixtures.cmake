# The program tests start the workstation, which needs the built-in skin in
# the program folder.
if(TARGET zv_skin)
  add_dependencies(test_app zv_skin)
endif()

# Programs of the workstation against a real X server run on their own with
# the label xvfb: each starts its own Xvfb and skips where Xvfb is not
# installed. Their sources stay out of test_app.
get_target_property(zv_app_test_sources test_app SOURCES)
list(FILTER zv_app_test_sources EXCLUDE REGEX "/tests/app/xvfb[^/]*/")
set_target_properties(test_app PROPERTIES SOURCES "${zv_app_test_sources}")
zv_test_program(test_app_xvfb LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_app_xvfb zv_skin)
endif()

# The interface kit's boxes on a real X server, in a process of their own: the
# SDL display stays bound to the first X server a process opens.
zv_test_program(test_app_xvfb_kit LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb_kit LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_app_xvfb_kit zv_skin)
endif()

# The skin's main window, About window and Open dialog on a real X server, in
# a process of their own for the same reason.
zv_test_program(test_app_xvfb_skin LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb_skin LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_app_xvfb_skin zv_skin)
endif()

# The setup windows of the Options menu on a real X server, in a process of
# their own for the same reason.
zv_test_program(test_app_xvfb_setup LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb_setup LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_app_xvfb_setup zv_skin)
endif()

# The MultiTrack sync light on a real X server, in a process of its own for
# the same reason.
zv_test_program(test_app_xvfb_sync LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb_sync LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_app_xvfb_sync zv_skin)
endif()

# Recording from the MultiTrack's record button on a real X server, in a
# process of its own for the same reason.
zv_test_program(test_app_xvfb_record LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb_record LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_app_xvfb_record zv_skin)
endif()

# The program's own executable on a real X server, driven by xdotool, in a
# process of its own; it also learns the pictures to look for from an
# in-process start-up.
zv_test_program(test_app_xvfb_program LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb_program LIBS zvcore zvplatform)
add_dependencies(test_app_xvfb_program ZunVorkel)
target_compile_definitions(test_app_xvfb_program PRIVATE ZV_PROGRAM_FILE="$<TARGET_FILE:ZunVorkel>")
if(TARGET zv_skin)
  add_dependencies(test_app_xvfb_program zv_skin)
endif()

# Roll-over context help in the program's own executable on a real X server,
# in a process of its own.
zv_test_program(test_app_xvfb_help LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb_help LIBS zvcore zvplatform)
add_dependencies(test_app_xvfb_help ZunVorkel)
target_compile_definitions(test_app_xvfb_help PRIVATE ZV_PROGRAM_FILE="$<TARGET_FILE:ZunVorkel>")
if(TARGET zv_skin)
  add_dependencies(test_app_xvfb_help zv_skin)
endif()

# The running program's effect views load the plug-in tests' own native module.
target_compile_definitions(test_app PRIVATE ZV_FX_FIXTURES="${CMAKE_BINARY_DIR}/bin/fx_fixtures")
add_dependencies(test_app FxFixtureGain)

# The first-run tests start the program's own executable.
add_dependencies(test_app ZunVorkel)
target_compile_definitions(test_app PRIVATE ZV_PROGRAM_FILE="$<TARGET_FILE:ZunVorkel>")

# The program's time code on a JACK server of the test's own, in real time,
# its own CTest entry with the realtime label, run alone.
add_test(NAME app_jack_timecode_realtime_run
         COMMAND test_app --gtest_filter=RunningProgram.RealJackDevicesCarryTheSameTimeCodeAsLtcAndMtc)
set_tests_properties(app_jack_timecode_realtime_run PROPERTIES
    LABELS "app;realtime" TIMEOUT 120 RUN_SERIAL TRUE
    ENVIRONMENT "ZV_DISPLAY=headless;ZV_AUDIO=null;ZV_REALTIME_TESTS=1")
