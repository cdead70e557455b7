#include "image/myMat.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "image/allocation.h"

namespace {

// A failed allocation is retried a few times, in case another thread is
// freeing memory; when it keeps failing, create throws std::bad_alloc, which
// the frame path turns into "frame not read" (an endless retry would hang
// the app's thread for good under a hard memory limit).
constexpr int kAllocationAttempts = 4;

void* mallocRetrying(size_t bytes) {
    if (quiln::faults::failNextAllocation()) throw std::bad_alloc();
    for (int attempt = 0; attempt < kAllocationAttempts; ++attempt) {
        void* p = std::malloc(bytes);
        if (p != nullptr) return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void myMat::initEmpty() {
    dims = 0;
    rows = 0;
    cols = 0;
    data = nullptr;
    refcount = nullptr;
    isSubmat = false;
    parentCols = 0;
    channels = 0;
    elemSize = 0;
    step = 0;
    totalBytes = 0;
}

myMat::myMat() { initEmpty(); }

myMat::myMat(int rows_, int cols_, int type) {
    initEmpty();
    create(rows_, cols_, type);
}

myMat::myMat(const myMat& src)
    : dims(src.dims), rows(src.rows), cols(src.cols), data(src.data),
      refcount(src.refcount), isSubmat(src.isSubmat), parentCols(src.cols),
      channels(src.channels), elemSize(src.elemSize), step(src.step),
      totalBytes(src.totalBytes) {
    if (refcount != nullptr) refcount->fetch_add(1);
}

myMat::myMat(const myMat& parent, const myRect_<int>& rect) {
    dims = parent.dims;
    rows = rect.height;
    cols = rect.width;
    data = parent.data + rect.y * parent.cols + rect.x;
    refcount = parent.refcount;
    isSubmat = true;
    parentCols = parent.cols;
    channels = parent.channels;
    elemSize = parent.elemSize;
    step = rect.width * elemSize * channels;
    totalBytes = step * rect.height;
    if (refcount != nullptr) refcount->fetch_add(1);
}

myMat::~myMat() { deallocate(); }

myMat& myMat::operator=(const myMat& src) {
    // Take the new reference before dropping the old one: self-assignment
    // must not free the buffer.
    if (src.refcount != nullptr) src.refcount->fetch_add(1);
    deallocate();
    dims = src.dims;
    rows = src.rows;
    cols = src.cols;
    data = src.data;
    refcount = src.refcount;
    channels = src.channels;
    elemSize = src.elemSize;
    step = src.step;
    totalBytes = src.totalBytes;
    return *this;
}

void myMat::deallocate() {
    if (refcount == nullptr) return;
    if (refcount->fetch_sub(1) - 1 == 0) {
        std::free(data);
        data = nullptr;
        refcount->~atomic<int32_t>();
        std::free(refcount);
        refcount = nullptr;
    }
}

void myMat::create(int rows_, int cols_, int type) {
    deallocate();
    rows = rows_;
    cols = cols_;
    switch (type) {
        case 0: channels = 1; elemSize = 1; break;
        case 1: channels = 3; elemSize = 1; break;
        case 2: channels = 1; elemSize = 4; break;
        case 3: channels = 3; elemSize = 4; break;
        default: break;
    }
    step = cols * elemSize * channels;
    totalBytes = rows * step;
    // A zero-byte image still owns a (one-byte) buffer, so malloc(0) returning
    // null on some C libraries cannot spin the retry loop forever.
    const size_t bytes = totalBytes > 0 ? static_cast<size_t>(totalBytes) : 1;
    // On failure the header is left empty, not holding a dangling buffer.
    uchar* buffer = nullptr;
    void* counter = nullptr;
    try {
        buffer = static_cast<uchar*>(mallocRetrying(bytes));
        counter = mallocRetrying(sizeof(std::atomic<int32_t>));
    } catch (...) {
        std::free(buffer);
        initEmpty();
        throw;
    }
    data = buffer;
    refcount = new (counter) std::atomic<int32_t>(1);
    dims = 2;
    isSubmat = false;
}

void myMat::copyTo(myMat& dst) const {
    // A header that refers to dst's buffer (or is dst) must survive dst's
    // re-creation, so hold on to the source pixels through a local reference.
    const myMat keep(*this);
    const int r = rows, c = cols, stride = parentCols;
    const bool view = isSubmat;
    dst.create(r, c, 0);
    if (keep.data == nullptr || r <= 0 || c <= 0) return;
    if (!view) {
        std::memcpy(dst.data, keep.data, static_cast<size_t>(r) * c);
        return;
    }
    for (int i = 0; i < r; ++i) {
        std::memcpy(dst.data + static_cast<size_t>(i) * c,
                    keep.data + static_cast<size_t>(i) * stride, static_cast<size_t>(c));
    }
}

myMat cropMat(const myMat& src, const myRect_<int>& rect) {
    const myMat view(src, rect);
    myMat out;
    view.copyTo(out);
    return out;
}

uchar* myMat::at(int row, int col) { return data + row * step + col; }

float* myMat::atf(int row, int col) { return reinterpret_cast<float*>(data + row * step + 4 * col); }
