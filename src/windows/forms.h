#pragma once
// The six windows, each created once at start and alive until the program ends.

namespace kk {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm6;
class TForm7;

inline TForm1 *Form1 = nullptr;  // status window
inline TForm2 *Form2 = nullptr;  // timetable window
inline TForm3 *Form3 = nullptr;  // settings window
inline TForm4 *Form4 = nullptr;  // side panel
inline TForm6 *Form6 = nullptr;  // message window
inline TForm7 *Form7 = nullptr;  // free rooms window

} // namespace kk
