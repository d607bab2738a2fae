# Outside libraries of zorvane_platform: libcurl for HTTP, SDL2_image (with
# SDL2) for decoding downloaded pictures; no window is needed for that. The
# targets are global so that tests can use the same libraries directly.
pkg_check_modules(ZORVANE_CURL REQUIRED IMPORTED_TARGET GLOBAL libcurl>=7.85)
pkg_check_modules(ZORVANE_SDL2_IMAGE REQUIRED IMPORTED_TARGET GLOBAL sdl2 SDL2_image)
target_link_libraries(zorvane_platform PRIVATE PkgConfig::ZORVANE_CURL PkgConfig::ZORVANE_SDL2_IMAGE)
