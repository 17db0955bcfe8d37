# The module's tests reach its tables through its static library and load the
# real plug-in, with its bitmaps, from the build's Native_PlugIns.
target_link_libraries(test_videomodule PRIVATE zvvideomodule zvcore)
add_dependencies(test_videomodule ZunVorkelFx_Ocellar zv_skin)
target_compile_definitions(test_videomodule PRIVATE ZV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
