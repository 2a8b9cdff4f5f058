# kaz for the browser's tab: the game's libraries and the browser's backends, linked into
# kaz.js + kaz.wasm, with the typefaces the art and the texts read packed into kaz.data.
# The page (index.html, written by this build) and the three files go to ${KAZ_WEB_OUT};
# scripts/web/build.sh then adds their compressed twins.
set(KAZ_WEB_OUT ${CMAKE_BINARY_DIR}/web CACHE PATH "where the browser build's files go")

add_executable(kaz-web app/browser/TabMain.cpp app/GameStart.cpp app/TableProbe.cpp
  platform/browser/Page.cpp)
target_include_directories(kaz-web PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app)
target_link_libraries(kaz-web PRIVATE kaz_game kaz_render kaz_sdl_audio kaz_mp ${KAZ_JSON_LIBS})
set_target_properties(kaz-web PROPERTIES OUTPUT_NAME kaz SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${KAZ_WEB_OUT})

file(WRITE ${CMAKE_BINARY_DIR}/tab-library.json "[\"$autoResumeAudioContext\", \"$dynCall\"]")
set(kaz_fonts /usr/share/fonts/truetype/dejavu)
target_link_options(kaz-web PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sTOTAL_STACK=1048576
  -sEXIT_RUNTIME=0
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_kaz_query,_kaz_page_typed,_kaz_page_key
  -sEXPORTED_RUNTIME_METHODS=FS,ccall
  -sMIN_WEBGL_VERSION=1
  -lwebsocket.js
  # What SDL's audio calls from the page: the start of the sound at the first tap and its
  # callback into the game (names with a $, kept out of the shell in a file).
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/tab-library.json
  "SHELL:--preload-file ${kaz_fonts}/DejaVuSans.ttf@${kaz_fonts}/DejaVuSans.ttf"
  "SHELL:--preload-file ${kaz_fonts}/DejaVuSans-Bold.ttf@${kaz_fonts}/DejaVuSans-Bold.ttf")

# The page: the canvas, the start, the first tap that lets the browser play sound.
add_custom_command(TARGET kaz-web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/app/browser/index.html
          ${KAZ_WEB_OUT}/index.html
  VERBATIM)
set_property(TARGET kaz-web APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/app/browser/index.html)
