// platform/lasting.h — a global of the layer that lives as long as the process: constant-
// initialised (zero until used), with no destructor run over it at exit.
// A destructor at exit would only read memory that most runs never touch (a page fault a page).
#pragma once

// Declare as `constinit Lasting<T> name;` and use name.value; T must have a constexpr default
// constructor. What it holds is given back by the end of the process itself.
template <typename T>
union Lasting {
    T value;
    constexpr Lasting() : value() {}
    ~Lasting() {}
};
