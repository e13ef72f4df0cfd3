#pragma once

class AboutBox;
class CallPrompt;
class ChatRooms;
class CreateAccountAssistant;
class FirstTimeSetupAssistant;
class MessageEventReporter;
class MyPlaceRooms;
class NetworkDiagnosticWindow;
class PalScriptWindows;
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
    // For the network clients the composition root makes: the incoming-call prompt, the windows the pal
    // scripts' sheets go on, and the desktop notices of received messages.
    CallPrompt *callPrompt = nullptr;
    PalScriptWindows *palWindows = nullptr;
    MessageEventReporter *messageEvents = nullptr;
};
