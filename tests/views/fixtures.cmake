# The SoundFile view on a real X server is its own program with the label
# xvfb; its sources stay out of test_views.
get_target_property(zv_view_test_sources test_views SOURCES)
list(FILTER zv_view_test_sources EXCLUDE REGEX "/tests/views/xvfb/")
set_target_properties(test_views PROPERTIES SOURCES "${zv_view_test_sources}")
zv_test_program(test_views_xvfb LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_views_xvfb zv_skin)
endif()
