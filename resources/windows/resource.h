// Resource ids of kestrelia.exe, shared by kestrelia.rc and the program.
#pragma once

#define IDS_APP_TITLE 103  // window title: "kestrelia"
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDI_KESTRELIA 107  // program icon, 16 to 256 px
#define IDI_SMALL 108      // title-bar icon, 16 to 32 px
#define IDC_KESTRELIA 109  // menu, accelerators, and the window class name string

// Button pictures: PNG resources of custom type "PNG".
#define IDP_RECORD 150
#define IDP_PAUSE 151
#define IDP_RESUME 152
#define IDP_STOP 153
#define IDP_REGION 154
#define IDP_FULL_SCREEN 155
#define IDP_MICROPHONE_ON 156
#define IDP_MICROPHONE_OFF 157
#define IDP_WEBCAM 158
