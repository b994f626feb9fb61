package org.vantorix.image.training;

import java.io.ByteArrayOutputStream;
import java.util.logging.Handler;
import java.util.logging.Level;
import java.util.logging.Logger;
import java.util.logging.SimpleFormatter;
import java.util.logging.StreamHandler;

/**
 * java.logging as applications start with it: the log manager set up from the runtime's
 * configuration, a named logger, and records formatted, one with an exception. The records go to
 * memory only, never to the console.
 */
public final class LoggingTraining {
  private LoggingTraining() {}

  public static void run() {
    Logger logger = Logger.getLogger("org.vantorix.image.training");
    logger.setUseParentHandlers(false);
    Handler handler = new StreamHandler(new ByteArrayOutputStream(), new SimpleFormatter());
    logger.addHandler(handler);
    logger.info("started");
    logger.log(Level.WARNING, "a problem", new IllegalStateException("for the record"));
    logger.fine("not logged at the default level");
    handler.flush();
    logger.removeHandler(handler);
  }
}
