package org.vantorix.image.training;

/**
 * Runs on a freshly linked runtime, never in the tool: walks the common first paths of the
 * modules it is given, so that the JVM's list of loaded classes names the JDK classes an
 * application's start loads beyond the JDK's default list. Each argument is a class of this
 * package with a static {@code run()}; it is reached by name, so that a module's classes are
 * only loaded when that module is linked.
 */
public final class Training {
  private Training() {}

  public static void main(String[] args) throws ReflectiveOperationException {
    for (String name : args) {
      Class.forName(name).getMethod("run").invoke(null);
    }
  }
}
