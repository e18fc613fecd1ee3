# Resources of the app library: the Vazirmatn faces, the icon subset named in icons.txt, and the
# product icon, rendered from its SVG source at build time so that no picture is committed.
find_program(ZELVORA_RSVG_CONVERT rsvg-convert REQUIRED)
set(zelvora_assets ${PROJECT_SOURCE_DIR}/assets)

file(STRINGS ${zelvora_assets}/icons.txt zelvora_icon_names REGEX "^[a-z0-9_]+$")
set(zelvora_icon_files)
foreach(name IN LISTS zelvora_icon_names)
    list(APPEND zelvora_icon_files ${zelvora_assets}/icons/${name}.svg)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zelvora_assets}/icons.txt)

set(zelvora_product_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/assets/icon)
# 192 pixels: enough for the sign-in screen's 56-pixel icon at three times the pixel density and
# for the window's icon (docks take the installed one); a larger picture costs the start its
# decoding and scaling.
set(zelvora_product_icon ${zelvora_product_icon_dir}/icon-maskable-192.png)
add_custom_command(OUTPUT ${zelvora_product_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zelvora_product_icon_dir}
    COMMAND ${ZELVORA_RSVG_CONVERT} -w 192 -h 192 -o ${zelvora_product_icon}
            ${zelvora_assets}/icon/icon.svg
    DEPENDS ${zelvora_assets}/icon/icon.svg
    COMMENT "Rendering the product icon")

qt_add_resources(app zelvora_fonts PREFIX /fonts BASE ${zelvora_assets}/fonts
    FILES ${zelvora_assets}/fonts/Vazirmatn-Regular.ttf ${zelvora_assets}/fonts/Vazirmatn-Bold.ttf
          ${zelvora_assets}/fonts/Vazirmatn-ExtraBold.ttf)
qt_add_resources(app zelvora_icons PREFIX /icons BASE ${zelvora_assets}/icons
    FILES ${zelvora_icon_files})
qt_add_resources(app zelvora_product_icon PREFIX /assets/icon BASE ${zelvora_product_icon_dir}
    FILES ${zelvora_product_icon})
