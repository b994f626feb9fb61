package org.vantorix.image;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintWriter;
import java.net.URI;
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
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.SortedMap;
import java.util.TreeMap;
import java.util.TreeSet;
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
 * cannot run, the runtime keeps jlink's archives, and a note says why.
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

  /** The training classes of a plan: none for a runtime that gets no archive. */
  private static List<String> classesFor(Plan.Linked linked) {
    return linked.archive() ? classesFor(linked.modules()) : List.of();
  }

  /**
   * What the training does, for the runtime cache's key: the classes run and their bytes, and
   * this class's own, so that a runtime trained by another version of either is not reused.
   */
  static String describe(Plan.Linked linked) {
    List<String> classes = classesFor(linked);
    if (classes.isEmpty()) {
      return "training=none";
    }
    try {
      MessageDigest digest = MessageDigest.getInstance("SHA-256");
      for (String name : classes) {
        digest.update(resource(name));
      }
      digest.update(resource(PACKAGE + "Training"));
      digest.update(resource(ArchiveTraining.class.getName()));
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

  /** Trains the archives of the runtime in {@code runtime}, which jlink has just made. */
  static Outcome train(
      Plan.Linked linked, Path runtime, Guard guard, PrintWriter out, boolean verbose) {
    return train(classesFor(linked), linked.archives(), runtime, guard, out, verbose);
  }

  /**
   * Runs the training classes on the runtime and dumps each of its archives named again. A
   * failure leaves every archive as jlink made it and says why; only an interruption or the
   * guard's abort ends the tool.
   */
  static Outcome train(
      List<String> classes, Set<String> archives, Path runtime, Guard guard, PrintWriter out,
      boolean verbose) {
    Path server = runtime.resolve("lib/server");
    Path defaults = runtime.resolve("lib/classlist");
    if (classes.isEmpty() || !Files.isRegularFile(server.resolve(LinkPlan.DEFAULT_ARCHIVE))
        || !Files.isRegularFile(defaults)) {
      return Outcome.kept(null);
    }
    Path code = ownCode();
    if (code == null) {
      return Outcome.kept("the tool's training classes are not in a jar or directory of their own");
    }
    Path java = Jdk.tool(runtime, "java");
    Path work = null;
    // Each archive dumped again, and the archive it replaces.
    Map<Path, Path> dumped = new LinkedHashMap<>();
    try {
      work = Files.createTempDirectory("vantorix-training-");
      Path loaded = work.resolve("loaded.classlist");
      List<String> trainArgs = new ArrayList<>(List.of(
          "-Xshare:off", "-XX:DumpLoadedClassList=" + loaded, "-cp", code.toString(),
          PACKAGE + "Training"));
      trainArgs.addAll(classes);
      Programs.Result trained = run(java, trainArgs, guard, out, verbose, "training");
      if (trained.code() != 0) {
        return Outcome.kept("the training run failed: " + reason(trained));
      }
      if (!Files.isRegularFile(loaded)) {
        return Outcome.kept("the training run wrote no list of the classes it loaded");
      }
      Path list = work.resolve("archive.classlist");
      Files.write(
          list,
          merge(
              Files.readAllLines(defaults, StandardCharsets.UTF_8),
              Files.readAllLines(loaded, StandardCharsets.UTF_8)),
          StandardCharsets.UTF_8);
      // Each archive is dumped beside itself and renamed over it only when all dumps are complete:
      // a runtime never has half an archive.
      StringBuilder output = new StringBuilder();
      for (String name : new TreeSet<>(archives)) {
        Path archive = server.resolve(name);
        if (!Files.isRegularFile(archive)) {
          continue;
        }
        Path next = server.resolve(name + ".trained");
        dumped.put(next, archive);
        List<String> dumpArgs = new ArrayList<>();
        if (!name.equals(LinkPlan.DEFAULT_ARCHIVE)) {
          dumpArgs.add("-XX:-UseCompressedOops");
        }
        dumpArgs.addAll(List.of(
            "-Xshare:dump", "-XX:SharedClassListFile=" + list, "-XX:SharedArchiveFile=" + next));
        Programs.Result dump = run(java, dumpArgs, guard, out, verbose, "archive");
        output.append(dump.text()).append('\n');
        if (dump.code() != 0 || !Files.isRegularFile(next)) {
          return new Outcome(
              output.toString(), "the archive step failed for " + name + ": " + reason(dump), false);
        }
      }
      for (Map.Entry<Path, Path> next : dumped.entrySet()) {
        // A JVM writes its archives read-only, which Windows will not replace.
        next.getValue().toFile().setWritable(true);
        Files.move(
            next.getKey(), next.getValue(), StandardCopyOption.REPLACE_EXISTING,
            StandardCopyOption.ATOMIC_MOVE);
      }
      return new Outcome(output.toString(), null, true);
    } catch (IOException e) {
      return Outcome.kept(Refusal.reason(e));
    } catch (Refusal e) {
      // The training's programs did not start or did not end in time: jlink's archives stay.
      if (Thread.currentThread().isInterrupted()) {
        throw e;
      }
      guard.check();
      return Outcome.kept(e.getMessage());
    } finally {
      for (Path next : dumped.keySet()) {
        next.toFile().setWritable(true);
        Host.deleteQuietly(next);
      }
      if (work != null) {
        Host.deleteTree(work);
      }
    }
  }

  /** Why a JVM failed: the first line of its errors (an exception's, not its last frame). */
  private static String reason(Programs.Result result) {
    return result.err().lines().map(String::strip).filter(l -> !l.isEmpty()).findFirst()
        .map(Refusal::oneLine)
        .orElseGet(result::lastLine);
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
      result.show(out, "vantorix-image: " + step + ": ");
    }
    return result;
  }

  /**
   * The jar or class directory this tool runs from, which holds the training classes; null when
   * it is not a file of its own that a class path can name.
   */
  private static Path ownCode() {
    CodeSource source = ArchiveTraining.class.getProtectionDomain().getCodeSource();
    if (source == null || source.getLocation() == null) {
      return null;
    }
    try {
      URI location = source.getLocation().toURI();
      if (!"file".equals(location.getScheme())) {
        return null;
      }
      Path path = Path.of(location);
      return Files.exists(path) && !path.toString().contains(File.pathSeparator) ? path : null;
    } catch (URISyntaxException | IllegalArgumentException e) {
      return null;
    }
  }
}
