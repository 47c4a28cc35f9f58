#pragma once

// A comment may say PRAGMA, json_each, database::open or "kdsmain.mdb".
class Caller {
public:
    void attach(); // a word of the program, not a statement
};
