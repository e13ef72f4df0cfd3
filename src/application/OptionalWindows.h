#pragma once

class AboutBox;
class ChatRooms;
class CreateAccountAssistant;
class FirstTimeSetupAssistant;
class MyPlaceRooms;
class NetworkDiagnosticWindow;
class PreferencesWindow;
class SetupWindows;

// The windows and panes a build of the program may lack, as the application delegate, the session facade
// and the login road reach them. main() fills in the ones it made and hands the same set to each of them;
// a null one is absent: its menu item stays disabled and the steps that need it are left out. Main
// thread only.
struct OptionalWindows {
    PreferencesWindow *preferences = nullptr;
    AboutBox *about = nullptr;
    NetworkDiagnosticWindow *networkDiagnostic = nullptr;
    FirstTimeSetupAssistant *firstRun = nullptr;
    CreateAccountAssistant *createAccount = nullptr;
    // Beyond showing them: the preferences' sub-panels, closing the preferences window and the about box.
    SetupWindows *setup = nullptr;
    ChatRooms *chatRooms = nullptr;
    MyPlaceRooms *myPlaces = nullptr;
};
