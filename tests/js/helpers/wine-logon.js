'use strict';
// Preloaded (NODE_OPTIONS) into every node.exe a test file starts under Wine:
// Wine sets the logon name, WINEUSERNAME, anew in each process, and this hands
// on the test file's own (BRIDGE_WINE_LOGON), so that its storage root,
// C:\Users\<logon name>\AppData\Local, is the test file's in every process.
if (process.env.BRIDGE_WINE_LOGON) process.env.WINEUSERNAME = process.env.BRIDGE_WINE_LOGON;
