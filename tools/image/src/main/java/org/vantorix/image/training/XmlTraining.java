package org.vantorix.image.training;

import java.io.ByteArrayInputStream;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.parsers.SAXParserFactory;
import javax.xml.stream.XMLInputFactory;
import javax.xml.stream.XMLStreamReader;
import javax.xml.stream.XMLStreamWriter;
import javax.xml.stream.XMLOutputFactory;
import javax.xml.transform.OutputKeys;
import javax.xml.transform.Transformer;
import javax.xml.transform.TransformerFactory;
import javax.xml.transform.dom.DOMSource;
import javax.xml.transform.stream.StreamResult;
import org.w3c.dom.Document;
import org.xml.sax.helpers.DefaultHandler;

/**
 * java.xml as applications start with it: a document parsed into a tree, with events and as a
 * stream, and written out again (writing makes the serializer look up the encodings it knows).
 * Nothing is read from or written to a file or the network.
 */
public final class XmlTraining {
  private static final byte[] DOCUMENT =
      ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              + "<settings version=\"1\"><!-- a comment --><entry key=\"a\">text &amp; more</entry>"
              + "<empty/><![CDATA[data]]></settings>")
          .getBytes(StandardCharsets.UTF_8);

  private XmlTraining() {}

  public static void run() throws Exception {
    Document document =
        DocumentBuilderFactory.newInstance()
            .newDocumentBuilder()
            .parse(new ByteArrayInputStream(DOCUMENT));
    Transformer transformer = TransformerFactory.newInstance().newTransformer();
    transformer.setOutputProperty(OutputKeys.INDENT, "yes");
    transformer.transform(new DOMSource(document), new StreamResult(new StringWriter()));

    SAXParserFactory.newInstance()
        .newSAXParser()
        .parse(new ByteArrayInputStream(DOCUMENT), new DefaultHandler());

    XMLStreamReader reader =
        XMLInputFactory.newInstance().createXMLStreamReader(new ByteArrayInputStream(DOCUMENT));
    while (reader.hasNext()) {
      reader.next();
    }
    reader.close();
    XMLStreamWriter writer = XMLOutputFactory.newInstance().createXMLStreamWriter(new StringWriter());
    writer.writeStartDocument();
    writer.writeStartElement("settings");
    writer.writeAttribute("version", "1");
    writer.writeCharacters("text");
    writer.writeEndElement();
    writer.writeEndDocument();
    writer.close();
  }
}
