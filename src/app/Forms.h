#pragma once

namespace tzm
{

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

// The seven windows, created at start in this order and alive until exit.
struct Forms {
    TForm1* Form1 = nullptr;
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;
    TForm4* Form4 = nullptr;
    TForm5* Form5 = nullptr;
    TForm6* Form6 = nullptr;
    TForm7* Form7 = nullptr;
};

// Connects what the windows ask of each other; windows left null are left out. The windows
// know nothing of each other beyond these connections.
void ConnectForms(const Forms& forms);

} // namespace tzm
