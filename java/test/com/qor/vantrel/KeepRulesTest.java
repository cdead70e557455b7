package com.qor.vantrel;

import static org.junit.jupiter.api.Assertions.*;

import java.io.File;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/**
 * The shipped keep rules must name every method the native code looks up on the receiver, with the signature it
 * looks up, on any class, and the native method itself: otherwise a minified app loses them.
 */
class KeepRulesTest {
    static final File root = new File(System.getProperty("quiln.samples", "samples")).getAbsoluteFile().getParentFile();

    static String read(String path) throws Exception {
        return Files.readString(new File(root, path).toPath());
    }

    /** A JNI field descriptor as a keep rule writes the type: "[I" is "int[]". */
    static String javaType(String descriptor, int[] at) {
        char c = descriptor.charAt(at[0]++);
        switch (c) {
            case '[': return javaType(descriptor, at) + "[]";
            case 'I': return "int";
            case 'F': return "float";
            case 'J': return "long";
            case 'Z': return "boolean";
            case 'B': return "byte";
            case 'S': return "short";
            case 'C': return "char";
            case 'D': return "double";
            case 'V': return "void";
            case 'L': {
                int end = descriptor.indexOf(';', at[0]);
                String name = descriptor.substring(at[0], end).replace('/', '.');
                at[0] = end + 1;
                return name;
            }
            default: throw new IllegalArgumentException("descriptor " + descriptor);
        }
    }

    /** "setNumberArray", "([II)V" as a keep rule's member line: "void setNumberArray(int[], int);". */
    static String memberLine(String name, String signature) {
        int[] at = {1};
        List<String> args = new ArrayList<>();
        while (signature.charAt(at[0]) != ')') args.add(javaType(signature, at));
        at[0]++;
        return javaType(signature, at) + " " + name + "(" + String.join(", ", args) + ");";
    }

    /** The member lines of the rule that starts with {@code head}, or an empty list. */
    static List<String> members(String rules, String head) {
        int start = rules.indexOf(head + " {");
        if (start < 0) return List.of();
        int end = rules.indexOf('}', start);
        List<String> lines = new ArrayList<>();
        for (String line : rules.substring(rules.indexOf('{', start) + 1, end).split("\n"))
            if (!line.isBlank()) lines.add(line.trim().replaceAll("\\s+", " "));
        return lines;
    }

    @Test
    void everyCallbackTheNativeCodeLooksUpIsKeptOnEveryClass() throws Exception {
        String rules = read("java/proguard-rules.pro");
        List<String> kept = members(rules, "-keepclassmembers class *");
        Matcher m = Pattern.compile("GetMethodID\\(\\s*\\w+\\s*,\\s*\"(\\w+)\"\\s*,\\s*\"([^\"]+)\"\\s*\\)")
                           .matcher(read("jni/quiln_jni.cpp"));
        int looked = 0;
        while (m.find()) {
            looked++;
            String line = memberLine(m.group(1), m.group(2));
            assertTrue(kept.contains(line), "no keep rule for " + line + " in " + kept);
        }
        assertEquals(4, looked, "callback lookups found in the native code");
        // And the receiver this library ships has exactly those methods.
        for (String line : kept) {
            String name = line.substring(line.indexOf(' ') + 1, line.indexOf('('));
            assertTrue(List.of(QuilnReading.class.getMethods()).stream().anyMatch(x -> x.getName().equals(name)), name);
        }
    }

    @Test
    void theNativeMethodAndItsClassAreKept() throws Exception {
        String rules = read("java/proguard-rules.pro");
        assertEquals(List.of("native <methods>;"), members(rules, "-keep class " + QUILN_JNI.class.getName()));
        Method doQUILN = QUILN_JNI.class.getDeclaredMethod("doQUILN", byte[].class, int.class, int.class, int.class,
                int.class, int.class, int.class, int.class, Object.class);
        assertTrue(Modifier.isNative(doQUILN.getModifiers()));
        // The exported name binds exactly this class and method.
        assertTrue(read("jni/quiln_jni.cpp").contains("Java_com_qor_vantrel_QUILN_1JNI_doQUILN("));
    }

    @Test
    void signaturesReadAsKeepRulesWriteThem() {
        assertEquals("void setNumberArray(int[], int);", memberLine("setNumberArray", "([II)V"));
        assertEquals("void f(float[], java.lang.String, long);", memberLine("f", "([FLjava/lang/String;J)V"));
    }
}
