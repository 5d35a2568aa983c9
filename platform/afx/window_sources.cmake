# The window framework and the file class, added to the afx target.
set(AFX_WINDOW_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/wnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/listctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file.cpp
)
