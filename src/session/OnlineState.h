#pragma once

// Own online states and the state letter codes the servers use (a letter travels as its code).
namespace onlinestate {

enum State { Online = 0, Away = 1, Invisible = 2, DoNotDisturb = 3 };

// A pal found on the local network.
inline constexpr int kRendezvousCode = 200;
// A new pal's code: "b", offline.
inline constexpr int kOfflineCode = 'b';

// The letter sent for the own state: 'e', 'f', 'g', 'i'; 'a' for any other value.
int letterForState(int state);
// The own state read back from a letter: 'c'/'f' away, 'd'/'g' invisible, 'h'/'i' do not disturb, else
// online.
int stateForLetter(int letter);
// The picture of an own state (State): "Pal-Online", "Pal-Away", "Pal-Invisible", "Pal-DoNotDisturb".
const char *imageNameForState(int state);
// A pal with this code is shown as online: every code but 'b', 'd' and 'g'.
bool isVisible(int code);
// The pal sits behind a firewall or NAT: 'e', 'f', 'g' or 'i'.
bool isFirewall(int code);

} // namespace onlinestate
