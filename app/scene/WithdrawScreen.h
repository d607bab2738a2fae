#pragma once

namespace engine {
class GameObject;
}
namespace kit {
struct Header;
}
class Withdraw;

// The withdrawal screen below its header: the amount, the method toggles
// (one choice of three), the contact fields, the message box and the success
// panel, each wired to the screen's controller.
void buildWithdrawScreen(engine::GameObject& screen, Withdraw& withdraw, const kit::Header& header);
