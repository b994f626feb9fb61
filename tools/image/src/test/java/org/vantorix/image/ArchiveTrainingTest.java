package org.vantorix.image;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import java.io.PrintWriter;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.vantorix.image.base.Guard;
import org.vantorix.image.base.Host;

/**
 * What the class-data archive of a linked runtime is made from, and that a training that fails
 * in any of its steps leaves jlink's archive exactly as it was. The runtime here is a stand-in
 * whose bin/java is a script; the real training runs in the end-to-end tests.
 */
class ArchiveTrainingTest {
  private static final List<String> CLASSES = List.of("org.vantorix.image.training.XmlTraining");
  private static final String JLINK_ARCHIVE = "jlink's archive";

  @TempDir Path work;

  @Test
  void theArchiveAddsOnlyTheJdkClassesTheDefaultListLacks() {
    List<String> defaults =
        List.of("# the JDK's list", "java/lang/Object", "java/util/List",
            "@lambda-form-invoker [LF_RESOLVE] java.lang.invoke.Invokers$Holder linkToTargetMethod L_L");
    // As Java 17 (bare names) and Java 25 (numbered) write the loaded classes.
    List<String> trained =
        List.of("# NOTE: Do not modify this file.", "java/lang/Object id: 0", "java/util/List",
            "javax/xml/parsers/DocumentBuilderFactory", "", "@lambda-proxy java/lang/Foo run",
            "org/vantorix/image/training/XmlTraining id: 7",
            "java/util/logging/Logger id: 8",
            "custom/Loaded id: 9 super: 0 source: /tmp/x.jar",
            "javax/xml/parsers/DocumentBuilderFactory id: 10");
    List<String> expected = new ArrayList<>(defaults);
    expected.addAll(List.of("javax/xml/parsers/DocumentBuilderFactory", "java/util/logging/Logger"));
    assertEquals(expected, ArchiveTraining.merge(defaults, trained));

    assertEquals(List.of(), ArchiveTraining.classesFor(List.of("java.base", "jdk.charsets")));
    List<String> trainedClasses =
        ArchiveTraining.classesFor(List.of("java.base", "java.xml", "java.logging"));
    assertFalse(trainedClasses.isEmpty());
    for (String name : trainedClasses) {
      assertNotNull(getClass().getResource("/" + name.replace('.', '/') + ".class"), name);
    }
  }

  /** A stand-in runtime whose java runs {@code script} (sh, with $list and $archive set). */
  private Path runtime(String name, String script) throws Exception {
    Path runtime = work.resolve(name);
    Files.createDirectories(runtime.resolve("lib/server"));
    Files.createDirectories(runtime.resolve("bin"));
    Files.writeString(runtime.resolve("lib/classlist"), "java/lang/Object\n");
    Files.writeString(runtime.resolve("lib/server/classes.jsa"), JLINK_ARCHIVE);
    Path java = runtime.resolve("bin/java");
    Files.writeString(
        java,
        "#!/bin/sh\n"
            + "for a in \"$@\"; do case \"$a\" in\n"
            + "  -XX:DumpLoadedClassList=*) list=\"${a#*=}\";;\n"
            + "  -XX:SharedArchiveFile=*) archive=\"${a#*=}\";;\n"
            + "esac; done\n"
            + script + "\n",
        StandardCharsets.UTF_8);
    Files.setPosixFilePermissions(java, PosixFilePermissions.fromString("rwxr-xr-x"));
    return runtime;
  }

  private static ArchiveTraining.Outcome train(Path runtime) {
    return ArchiveTraining.train(
        CLASSES, Set.of(LinkPlan.DEFAULT_ARCHIVE), runtime, new Guard(),
        new PrintWriter(new StringWriter()), false);
  }

  @Test
  void aFailedTrainingKeepsJlinksArchiveAndSaysWhy() throws Exception {
    assumeFalse(Host.WINDOWS, "the stand-in runtime's java is a shell script");
    String[][] cases = {
      {"training fails",
        "echo 'Exception in thread \"main\" java.lang.NoClassDefFoundError: javax/xml/Foo' >&2\n"
            + "printf '\\tat a.B.c(B.java:1)\\n\\t... 5 more\\n' >&2; exit 1",
        "the training run failed: Exception in thread \"main\" java.lang.NoClassDefFoundError:"
            + " javax/xml/Foo"},
      {"no list", "exit 0", "the training run wrote no list of the classes it loaded"},
      {"dump fails",
        "if [ -n \"$list\" ]; then echo java/lang/String > \"$list\"; exit 0; fi\n"
            + "echo half > \"$archive\"; echo 'Error: out of space' >&2; exit 2",
        "the archive step failed for classes.jsa: Error: out of space"},
    };
    for (String[] c : cases) {
      Path runtime = runtime(c[0].replace(' ', '-'), c[1]);
      ArchiveTraining.Outcome outcome = train(runtime);
      assertEquals(c[2], outcome.problem(), c[0]);
      assertFalse(outcome.replaced(), c[0]);
      assertEquals(JLINK_ARCHIVE, Files.readString(runtime.resolve("lib/server/classes.jsa")), c[0]);
      try (var files = Files.list(runtime.resolve("lib/server"))) {
        assertEquals(List.of("classes.jsa"),
            files.map(p -> p.getFileName().toString()).toList(), c[0]);
      }
    }

    // A java that cannot be started is a note too, not the end of the image.
    Path runtime = runtime("not-executable", "exit 0");
    Files.setPosixFilePermissions(
        runtime.resolve("bin/java"), PosixFilePermissions.fromString("rw-r--r--"));
    ArchiveTraining.Outcome outcome = train(runtime);
    assertTrue(outcome.problem().contains("cannot be started"), outcome.problem());
    assertEquals(JLINK_ARCHIVE, Files.readString(runtime.resolve("lib/server/classes.jsa")));
  }

  @Test
  void aTrainedArchiveReplacesJlinksFromTheMergedList() throws Exception {
    assumeFalse(Host.WINDOWS, "the stand-in runtime's java is a shell script");
    Path runtime =
        runtime("trained",
            "if [ -n \"$list\" ]; then printf 'java/lang/Object id: 0\\njavax/xml/A id: 1\\n' >"
                + " \"$list\"; exit 0; fi\n"
                + "for a in \"$@\"; do case \"$a\" in -XX:SharedClassListFile=*) cat \"${a#*=}\""
                + " > \"$archive\";; esac; done\n"
                + "chmod a-w \"$archive\"");
    Path archive = runtime.resolve("lib/server/classes.jsa");
    archive.toFile().setWritable(false);
    ArchiveTraining.Outcome outcome = train(runtime);
    assertNull(outcome.problem());
    assertTrue(outcome.replaced());
    assertEquals("java/lang/Object\njavax/xml/A\n", Files.readString(archive));
  }
}
