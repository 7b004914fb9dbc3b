// A stand-in for the game, for the launch tests. It writes its arguments to game-args.txt in its working
// folder (one per line, "\" and line breaks escaped) and then runs the script in the environment variable
// QV_TEST_GAME: commands separated by ";", each "name" or "name:value".
//   out:T / err:T   a line on standard output / error      partial:T  text without a line end, then flush
//   crlf            "crlf line\r\n" on standard output      badutf8    a line with invalid UTF-8 bytes
//   flood:N         N numbered lines as fast as possible     log:T      a line appended to logs/latest.log
//   sleep:MS        waits                                    waitfile:P waits until file P exists
//   relaunch:D      writes quorvane-relaunch.json with requestedAtMs = now + D
//   exit:N          ends with status N                       kill:SIG   ends itself with signal SIG
//   child:SECONDS   starts "sleep SECONDS" with the game's own standard streams and prints "child <pid>"
//   play:MS:P       a game-like line every MS milliseconds until file P exists, which it then removes
import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;

public class TestGame {
  public static void main(String[] args) throws Exception {
    StringBuilder sb = new StringBuilder();
    for (String a : args) sb.append(a.replace("\\", "\\\\").replace("\n", "\\n")).append('\n');
    Files.write(Paths.get("game-args.txt"), sb.toString().getBytes(StandardCharsets.UTF_8));
    OutputStream out = new FileOutputStream(FileDescriptor.out);
    OutputStream err = new FileOutputStream(FileDescriptor.err);
    String script = System.getenv("QV_TEST_GAME");
    if (script == null) script = "";
    for (String cmd : script.split(";")) {
      if (cmd.isEmpty()) continue;
      int c = cmd.indexOf(':');
      String name = c < 0 ? cmd : cmd.substring(0, c);
      String v = c < 0 ? "" : cmd.substring(c + 1);
      switch (name) {
        case "out": write(out, v + "\n"); break;
        case "err": write(err, v + "\n"); break;
        case "partial": write(out, v); break;
        case "crlf": write(out, "crlf line\r\n"); break;
        case "badutf8": out.write(new byte[] {'b', 'a', 'd', ' ', (byte) 0xff, (byte) 0xfe, ' ', 'e', 'n', 'd', '\n'}); out.flush(); break;
        case "flood": {
          BufferedOutputStream b = new BufferedOutputStream(out, 1 << 16);
          int n = Integer.parseInt(v);
          for (int i = 0; i < n; i++) b.write(("flood line " + i + "\n").getBytes(StandardCharsets.UTF_8));
          b.flush();
          break;
        }
        case "log": {
          Files.createDirectories(Paths.get("logs"));
          Files.write(Paths.get("logs", "latest.log"), (v + "\n").getBytes(StandardCharsets.UTF_8),
                      StandardOpenOption.CREATE, StandardOpenOption.APPEND);
          break;
        }
        case "sleep": Thread.sleep(Long.parseLong(v)); break;
        case "waitfile": while (!Files.exists(Paths.get(v))) Thread.sleep(10); break;
        case "relaunch": {
          long at = System.currentTimeMillis() + Long.parseLong(v);
          Files.write(Paths.get("quorvane-relaunch.json"), ("{\"requestedAtMs\":" + at + "}").getBytes(StandardCharsets.UTF_8));
          break;
        }
        case "exit": System.exit(Integer.parseInt(v)); break;
        case "play": {
          int at = v.indexOf(':');
          long every = Long.parseLong(v.substring(0, at));
          Path until = Paths.get(v.substring(at + 1));
          String[] said = {"Render thread/INFO]: Preparing spawn area", "Render thread/INFO]: Connecting to localhost",
                           "Render thread/INFO]: Loaded 1287 recipes", "Server thread/WARN]: Can't keep up!"};
          for (int n = 0; !Files.exists(until); n++) {
            String time = java.time.LocalTime.now().withNano(0).toString();
            write(n % 4 == 3 ? err : out, "[" + time + "] [" + said[n % 4] + " (" + n + ")\n");
            Thread.sleep(every);
          }
          Files.delete(until);
          break;
        }
        case "child": {
          Process p = new ProcessBuilder("sleep", v).inheritIO().start();
          write(out, "child " + p.pid() + "\n");
          break;
        }
        case "kill": {
          long pid = ProcessHandle.current().pid();
          new ProcessBuilder("kill", "-" + v, Long.toString(pid)).inheritIO().start().waitFor();
          Thread.sleep(10000);
          break;
        }
        default: throw new IllegalArgumentException("unknown command " + name);
      }
    }
  }

  static void write(OutputStream s, String text) throws IOException {
    s.write(text.getBytes(StandardCharsets.UTF_8));
    s.flush();
  }
}
