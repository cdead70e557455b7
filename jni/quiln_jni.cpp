// The library's face to Java: JNI_OnLoad creates the engines, doQUILN checks
// its arguments, copies the frame, runs the frame path and answers through
// four callbacks on the receiver.
#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pipeline/engines.h"
#include "pipeline/frame_path.h"

JavaVM* jvm = nullptr;
CBinarizationEngine* cbe = nullptr;
CSegmentationEngine* cse = nullptr;
CRecognitionEngine* cre = nullptr;
CLcdDetectionEngine* cld = nullptr;
CGlintDetectionEngine* cgd = nullptr;
int flag = 0;
// Kept for binary compatibility with callers that look them up; never used.
jobject jw = nullptr;
jclass class_jw = nullptr;

namespace {

void throwJava(JNIEnv* env, const char* className, const char* message) {
    jclass cls = env->FindClass(className);
    if (cls != nullptr) env->ThrowNew(cls, message);
}

// One Java array and its element buffer, released (with copy-back) once.
template <typename JArray, typename JElem>
struct JavaArray {
    JArray array = nullptr;
    JElem* elems = nullptr;
};

struct IntArray : JavaArray<jintArray, jint> {
    bool make(JNIEnv* env, jsize n) {
        array = env->NewIntArray(n);
        if (array == nullptr) return false;
        elems = env->GetIntArrayElements(array, nullptr);
        return elems != nullptr;
    }
    void release(JNIEnv* env) {
        if (elems != nullptr) env->ReleaseIntArrayElements(array, elems, 0);
        elems = nullptr;
    }
    void store(JNIEnv* env, jsize n) { env->SetIntArrayRegion(array, 0, n, elems); }
};

struct FloatArray : JavaArray<jfloatArray, jfloat> {
    bool make(JNIEnv* env, jsize n) {
        array = env->NewFloatArray(n);
        if (array == nullptr) return false;
        elems = env->GetFloatArrayElements(array, nullptr);
        return elems != nullptr;
    }
    void release(JNIEnv* env) {
        if (elems != nullptr) env->ReleaseFloatArrayElements(array, elems, 0);
        elems = nullptr;
    }
    void store(JNIEnv* env, jsize n) { env->SetFloatArrayRegion(array, 0, n, elems); }
};

void fill(IntArray& a, const std::vector<int>& v) {
    if (!v.empty()) std::memcpy(a.elems, v.data(), v.size() * sizeof(jint));
}

// The ten arrays of one answer and the four callbacks. Every failure leaves
// its Java exception pending and makes no further callback.
class Answer {
public:
    explicit Answer(JNIEnv* env) : env_(env) {}
    ~Answer() { releaseAll(); }

    void send(jobject receiver, const FrameResult& r) {
        const ResultEntries& e = r.entries;
        const jsize count = static_cast<jsize>(e.codes.size());
        const jsize glints = static_cast<jsize>(r.glints.size());
        if (!gTop_.make(env_, glints) || !gLeft_.make(env_, glints) || !gBottom_.make(env_, glints) ||
            !gRight_.make(env_, glints))
            return;
        for (jsize i = 0; i < glints; ++i) {
            const myRect_<int>& g = r.glints[i];
            gTop_.elems[i] = g.y;
            gLeft_.elems[i] = g.x;
            gBottom_.elems[i] = g.y + g.height;
            gRight_.elems[i] = g.x + g.width;
        }
        if (!codes_.make(env_, count) || !rel_.make(env_, count) || !tops_.make(env_, count) ||
            !lefts_.make(env_, count) || !bottoms_.make(env_, count) || !rights_.make(env_, count))
            return;
        fill(codes_, e.codes);
        if (count > 0) std::memcpy(rel_.elems, e.reliabilities.data(), count * sizeof(jfloat));
        fill(tops_, e.tops);
        fill(lefts_, e.lefts);
        fill(bottoms_, e.bottoms);
        fill(rights_, e.rights);

        jclass cls = env_->GetObjectClass(receiver);
        codes_.store(env_, count);
        jmethodID m = env_->GetMethodID(cls, "setNumberArray", "([II)V");
        if (m == nullptr) return;
        env_->CallVoidMethod(receiver, m, codes_.array, count);
        if (env_->ExceptionCheck()) return;

        rel_.store(env_, count);
        m = env_->GetMethodID(cls, "setReliabilityArray", "([FI)V");
        if (m == nullptr) return;
        env_->CallVoidMethod(receiver, m, rel_.array, count);
        if (env_->ExceptionCheck()) return;

        tops_.store(env_, count);
        lefts_.store(env_, count);
        bottoms_.store(env_, count);
        rights_.store(env_, count);
        m = env_->GetMethodID(cls, "setPositionArray", "([I[I[I[II)V");
        if (m == nullptr) return;
        env_->CallVoidMethod(receiver, m, tops_.array, lefts_.array, bottoms_.array, rights_.array, count);
        if (env_->ExceptionCheck()) return;

        gTop_.store(env_, glints);
        gLeft_.store(env_, glints);
        gBottom_.store(env_, glints);
        gRight_.store(env_, glints);
        m = env_->GetMethodID(cls, "setGlintPositionArray", "([I[I[I[II)V");
        if (m == nullptr) return;
        env_->CallVoidMethod(receiver, m, gTop_.array, gLeft_.array, gBottom_.array, gRight_.array, glints);
    }

    void releaseAll() {
        codes_.release(env_);
        rel_.release(env_);
        tops_.release(env_);
        lefts_.release(env_);
        bottoms_.release(env_);
        rights_.release(env_);
        gTop_.release(env_);
        gLeft_.release(env_);
        gBottom_.release(env_);
        gRight_.release(env_);
    }

private:
    JNIEnv* env_;
    IntArray codes_;
    FloatArray rel_;
    IntArray tops_, lefts_, bottoms_, rights_;
    IntArray gTop_, gLeft_, gBottom_, gRight_;
};

// Checks the call's arguments; throws and returns false when one is unusable.
bool argumentsUsable(JNIEnv* env, jbyteArray frame, jint width, jint height, jint left, jint top, jint right,
                     jint bottom, jobject receiver) {
    char msg[256];
    if (frame == nullptr) {
        throwJava(env, "java/lang/NullPointerException", "frame is null");
        return false;
    }
    if (receiver == nullptr) {
        throwJava(env, "java/lang/NullPointerException", "receiver is null");
        return false;
    }
    const int64_t pixels = static_cast<int64_t>(width) * height;
    const jsize length = env->GetArrayLength(frame);
    if (width <= 0 || height <= 0 || pixels > INT32_MAX || pixels > length) {
        std::snprintf(msg, sizeof msg, "frame of width %d and height %d does not fit an array of %d bytes",
                      static_cast<int>(width), static_cast<int>(height), static_cast<int>(length));
        throwJava(env, "java/lang/IllegalArgumentException", msg);
        return false;
    }
    if (!regionFits(width, height, left, top, right, bottom)) {
        std::snprintf(msg, sizeof msg,
                      "region left %d top %d right %d bottom %d is under 4 x 4 or outside the %d x %d frame",
                      static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                      static_cast<int>(bottom), static_cast<int>(width), static_cast<int>(height));
        throwJava(env, "java/lang/IllegalArgumentException", msg);
        return false;
    }
    return true;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    jvm = vm;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return -1;
    // Without its engines the library cannot serve a call: the VM refuses it.
    if (!createEngines()) return JNI_ERR;
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT jint JNICALL Java_com_qor_vantrel_QUILN_1JNI_doQUILN(JNIEnv* env, jobject /*self*/,
                                                                         jbyteArray frame, jint width, jint height,
                                                                         jint left, jint top, jint right,
                                                                         jint bottom, jint mode, jobject receiver) {
    if (!argumentsUsable(env, frame, width, height, left, top, right, bottom, receiver)) return 1;

    // The frame's own image is made before its elements are taken, so that
    // running out of memory here leaves nothing to release.
    FrameResult result;
    bool read = false;
    try {
        myMat frameImage(height, width, 0);
        jbyte* bytes = env->GetByteArrayElements(frame, nullptr);
        if (bytes == nullptr) return 1;  // OutOfMemoryError is pending
        std::memcpy(frameImage.data, bytes, static_cast<size_t>(width) * height);
        env->ReleaseByteArrayElements(frame, bytes, JNI_ABORT);
        read = readFrame(frameImage, left, top, right, bottom, mode, result);
    } catch (...) {
        read = false;
    }
    if (!read) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "not enough native memory to read a frame of %d x %d",
                      static_cast<int>(width), static_cast<int>(height));
        throwJava(env, "java/lang/OutOfMemoryError", msg);
        return 1;
    }

    Answer answer(env);
    answer.send(receiver, result);
    answer.releaseAll();
    return 1;
}
