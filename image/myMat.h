// Image header shared by every stage of the reader: a 2-D pixel array whose
// buffer is shared by all copies through an atomic reference count.
#pragma once

#include <atomic>
#include <cstdint>

typedef unsigned char uchar;

template <typename T>
struct myRect_ {
    T x;
    T y;
    T width;
    T height;
};

template <typename T>
struct myPoint_ {
    T x;
    T y;
};

class myMat {
public:
    // Field order is part of the layout the rest of the library relies on.
    int dims;
    int rows;
    int cols;
    uchar* data;
    std::atomic<int32_t>* refcount;
    bool isSubmat;
    int parentCols;
    int channels;
    int elemSize;
    int step;
    int totalBytes;

    myMat();
    myMat(int rows, int cols, int type);
    myMat(const myMat& src);
    // View of `rect` inside `parent`'s buffer; only ever read through copyTo.
    myMat(const myMat& parent, const myRect_<int>& rect);
    ~myMat();

    myMat& operator=(const myMat& src);

    void initEmpty();
    void deallocate();
    // Gives the header a fresh dense buffer of its own (bytes not initialised).
    // type 0: 1 x uint8, 1: 3 x uint8, 2: 1 x 4-byte, 3: 3 x 4-byte; other
    // codes keep channels and elemSize as they were.
    void create(int rows, int cols, int type);
    // Deep copy as a dense 8-bit single-channel image; honours a view's stride.
    void copyTo(myMat& dst) const;

    uchar* at(int row, int col);
    float* atf(int row, int col);
};

// Deep copy (dense, 8-bit single-channel) of `rect`, which lies inside the
// dense image `src`: the rectangle view followed by copyTo.
myMat cropMat(const myMat& src, const myRect_<int>& rect);
