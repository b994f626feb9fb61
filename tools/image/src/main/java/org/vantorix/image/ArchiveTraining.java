package org.vantorix.image;

import java.io.IOException;
import java.io.InputStream;
import java.io.PrintWriter;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.security.CodeSource;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.time.Duration;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HexFormat;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.SortedMap;
import java.util.TreeMap;
import java.util.stream.Stream;
import org.vantorix.image.base.Guard;
import org.vantorix.image.base.Host;
import org.vantorix.image.base.Programs;
import org.vantorix.image.base.Refusal;

/**
 * Makes the class-data archive of a linked runtime hold what its modules load on their common
 * first paths, not only the JDK's default list (which a program that prints a line makes). An
 * application that parses XML otherwise loads some 400 classes one by one from the module image
 * at every start; from the archive it starts about a tenth faster, where the archive grows by a
 * few megabytes. The classes of this tool's training package run on the linked runtime with the
 * JVM listing what it loads, and the archive is dumped again from the default list and that list.
 *
 * <p>Only for runtimes that run on this machine (those that get an archive at all), and only for
 * the modules below; a runtime without them keeps jlink's archive as it is. When the training
 * cannot run, the runtime keeps jlink's archive, and a note says why.
 */
final class ArchiveTraining {
  private static final String PACKAGE = "org.vantorix.image.training.";
  /** Each module trained, with its class in the training package. */
  static final SortedMap<String, String> TRAINED =
      Collections.unmodifiableSortedMap(
          new TreeMap<>(Map.of("java.xml", "XmlTraining", "java.logging", "LoggingTraining")));
  private static final Duration TIMEOUT = Duration.ofMinutes(5);
  /** Settings that would change what the JVMs below load or print. */
  private static final List<String> JVM_ENVIRONMENT =
      List.of("JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "CLASSPATH");

  /**
   * What a training gave.
   *
   * @param output the archive step's lines, for the warnings about classes it could not archive
   * @param problem why the archive is jlink's after all, or null
   * @param replaced whether the runtime's archive is now the trained one
   */
  record Outcome(String output, String problem, boolean replaced) {
    static Outcome kept(String problem) {
      return new Outcome("", problem, false);
    }
  }

  private ArchiveTraining() {}

  /** The training classes for the linked modules, in a stable order; empty when none is linked. */
  static List<String> classesFor(List<String> modules) {
    List<String> classes = new ArrayList<>();
    TRAINED.forEach(
        (module, name) -> {
          if (modules.contains(module)) {
            classes.add(PACKAGE + name);
          }
        });
    return classes;
  }

  /**
   * What the training does, for the runtime cache's key: the classes run and their bytes, so that
   * a runtime trained by another version of them is not reused.
   */
  static String describe(Plan.Linked linked) {
    List<String> classes = linked.archive() ? classesFor(linked.modules()) : List.of();
    if (classes.isEmpty()) {
      return "training=none";
    }
    try {
      MessageDigest digest = MessageDigest.getInstance("SHA-256");
      for (String name : classes) {
        digest.update(resource(name));
      }
      digest.update(resource(PACKAGE + "Training"));
      return "training=" + classes + " " + HexFormat.of().formatHex(digest.digest(), 0, 8);
    } catch (NoSuchAlgorithmException e) {
      throw new IllegalStateException(e);
    }
  }

  private static byte[] resource(String className) {
    try (InputStream in =
        ArchiveTraining.class.getResourceAsStream("/" + className.replace('.', '/') + ".class")) {
      return in == null ? new byte[0] : in.readAllBytes();
    } catch (IOException e) {
      return new byte[0];
    }
  }

  /**
   * The class list to dump the archive from: the runtime's default list as it stands, then each
   * class of the trained list that it lacks, in the order loaded. Of the trained list only the
   * class names count: its comments, its directives (lambda forms, whose classes the default list
   * already generates), the numbers that newer JVMs give each class, the classes of other
   * loaders (named with their source) and the training classes themselves are left out.
   */
  static List<String> merge(List<String> defaults, List<String> trained) {
    Set<String> listed = new HashSet<>();
    for (String line : defaults) {
      listed.add(className(line));
    }
    List<String> merged = new ArrayList<>(defaults);
    String own = PACKAGE.replace('.', '/');
    for (String line : trained) {
      String name = className(line);
      if (name.isEmpty() || name.startsWith("#") || name.startsWith("@") || name.startsWith(own)
          || line.contains(" source:") || !listed.add(name)) {
        continue;
      }
      merged.add(name);
    }
    return merged;
  }

  private static String className(String line) {
    String stripped = line.strip();
    int space = stripped.indexOf(' ');
    return space < 0 ? stripped : stripped.substring(0, space);
  }

  /** Trains the archive of the runtime in {@code runtime}, which jlink has just made. */
  static Outcome train(
      Plan.Linked linked, Path runtime, Guard guard, PrintWriter out, boolean verbose) {
    List<String> classes = linked.archive() ? classesFor(linked.modules()) : List.of();
    Path archive = runtime.resolve("lib/server").resolve(LinkPlan.DEFAULT_ARCHIVE);
    Path defaults = runtime.resolve("lib/classlist");
    if (classes.isEmpty() || !Files.isRegularFile(archive) || !Files.isRegularFile(defaults)) {
      return Outcome.kept(null);
    }
    Path code = ownCode();
    if (code == null) {
      return Outcome.kept("the tool's training classes are not in a jar or directory");
    }
    Path java = Jdk.tool(runtime, "java");
    Path work = null;
    try {
      work = Files.createTempDirectory("vantorix-training-");
      Path loaded = work.resolve("loaded.classlist");
      List<String> trainArgs = new ArrayList<>(List.of(
          "-Xshare:off", "-XX:DumpLoadedClassList=" + loaded, "-cp", code.toString(),
          PACKAGE + "Training"));
      trainArgs.addAll(classes);
      Programs.Result trained = run(java, trainArgs, guard, out, verbose, "training");
      if (trained.code() != 0 || !Files.isRegularFile(loaded)) {
        return Outcome.kept("the training run failed: " + trained.lastLine());
      }
      Path list = work.resolve("archive.classlist");
      Files.write(
          list,
          merge(
              Files.readAllLines(defaults, StandardCharsets.UTF_8),
              Files.readAllLines(loaded, StandardCharsets.UTF_8)),
          StandardCharsets.UTF_8);
      // Dumped apart: the archive is replaced only by a complete one.
      Path dumped = work.resolve(LinkPlan.DEFAULT_ARCHIVE);
      Programs.Result dump = run(java, List.of(
          "-Xshare:dump", "-XX:SharedClassListFile=" + list, "-XX:SharedArchiveFile=" + dumped),
          guard, out, verbose, "archive");
      String output = dump.out() + "\n" + dump.err();
      if (dump.code() != 0 || !Files.isRegularFile(dumped)) {
        return new Outcome(output, "the archive step failed: " + dump.lastLine(), false);
      }
      // A JVM writes its archives read-only, which Windows will not replace.
      archive.toFile().setWritable(true);
      Files.move(dumped, archive, StandardCopyOption.REPLACE_EXISTING);
      return new Outcome(output, null, true);
    } catch (IOException e) {
      return Outcome.kept(Refusal.reason(e));
    } finally {
      if (work != null) {
        Host.deleteTree(work);
      }
    }
  }

  private static Programs.Result run(
      Path java, List<String> args, Guard guard, PrintWriter out, boolean verbose, String step) {
    List<String> command = new ArrayList<>();
    command.add(java.toString());
    command.addAll(args);
    if (verbose) {
      out.println("vantorix-image: " + step + ": " + String.join(" ", command));
      out.flush();
    }
    ProcessBuilder builder = new ProcessBuilder(command);
    JVM_ENVIRONMENT.forEach(builder.environment()::remove);
    Programs.Result result = Programs.run(builder, guard, TIMEOUT, "the class-data " + step);
    if (verbose) {
      Stream.of(result.out(), result.err())
          .flatMap(String::lines)
          .forEach(line -> out.println("vantorix-image: " + step + ": " + line));
      out.flush();
    }
    return result;
  }

  /** The jar or class directory this tool runs from, which holds the training classes. */
  private static Path ownCode() {
    CodeSource source = ArchiveTraining.class.getProtectionDomain().getCodeSource();
    if (source == null || source.getLocation() == null) {
      return null;
    }
    try {
      Path path = Path.of(source.getLocation().toURI());
      return Files.exists(path) ? path : null;
    } catch (URISyntaxException | IllegalArgumentException e) {
      return null;
    }
  }
}
