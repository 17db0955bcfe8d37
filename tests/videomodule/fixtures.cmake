# The module's tests reach its tables through its static library and load the
# real plug-in, with its bitmaps, from the build's Native_PlugIns.
target_link_libraries(test_videomodule PRIVATE zvvideomodule zvcore)
add_dependencies(test_videomodule ZunVorkelFx_Ocellar zv_skin)
target_compile_definitions(test_videomodule PRIVATE ZV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")

# The viewer on a real X server, in a program of its own with the label xvfb;
# its sources stay out of test_videomodule.
get_target_property(zv_video_test_sources test_videomodule SOURCES)
list(FILTER zv_video_test_sources EXCLUDE REGEX "/tests/videomodule/xvfb/")
set_target_properties(test_videomodule PROPERTIES SOURCES "${zv_video_test_sources}")
zv_test_program(test_videomodule_xvfb LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb LIBS zvcore zvplatform)
target_link_libraries(test_videomodule_xvfb PRIVATE zvvideomodule zvcore)
add_dependencies(test_videomodule_xvfb ZunVorkelFx_Ocellar zv_skin)
target_compile_definitions(test_videomodule_xvfb PRIVATE ZV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
