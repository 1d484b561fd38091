#pragma once

namespace tzm
{

class TForm1;

// The price pass as the main window runs it (prices/PricePass.cpp); on the calling worker.
void RunPricePass(TForm1& form);

} // namespace tzm
