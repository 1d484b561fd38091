#pragma once

#include <memory>

#include "service/ActionRunner.h"

namespace tzm
{

class PricePass;
class TForm1;

// The real operations of the window's actions, each within its action's scope. Lifetime: the
// window's.
std::unique_ptr<ActionOperations> MakeWindowOperations(TForm1& window, PricePass& prices);

} // namespace tzm
