/*
 * Maps own online states to and from the servers' state letters and pictures, and classifies a
 * pal's letter as shown online or behind a firewall.
 */
#include "session/OnlineState.h"

namespace onlinestate {

int letterForState(int state) {
    switch (state) {
    case Online:
        return 'e';
    case Away:
        return 'f';
    case Invisible:
        return 'g';
    case DoNotDisturb:
        return 'i';
    default:
        return 'a';
    }
}

const char *imageNameForState(int state) {
    switch (state) {
    case Away:
        return "Pal-Away";
    case Invisible:
        return "Pal-Invisible";
    case DoNotDisturb:
        return "Pal-DoNotDisturb";
    default:
        return "Pal-Online";
    }
}

// Each non-online state reads back from two letters, one that isFirewall accepts and one it does
// not; 'e' and unknown letters give Online.
int stateForLetter(int letter) {
    switch (letter) {
    case 'c':
    case 'f':
        return Away;
    case 'd':
    case 'g':
        return Invisible;
    case 'h':
    case 'i':
        return DoNotDisturb;
    default:
        return Online;
    }
}

bool isVisible(int code) {
    return code != 'b' && code != 'd' && code != 'g';
}

bool isFirewall(int code) {
    return code == 'e' || code == 'f' || code == 'g' || code == 'i';
}

} // namespace onlinestate
