<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>ImapClient</name>
    <message>
        <location filename="../src/mail/imap/imapclient.cpp" line="+90"/>
        <source>Not connected to an IMAP server.</source>
        <translation>Nicht mit einem IMAP-Server verbunden.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>The newest messages of INBOX hold more than the %1 bytes one load may take; the load stopped after %2 of them.</source>
        <translation>Die neuesten Nachrichten von INBOX umfassen mehr als die %1 Bytes, die ein Ladevorgang aufnehmen darf; das Laden endete nach %2 davon.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>The IMAP server refused the connection: %1</source>
        <translation>Der IMAP-Server hat die Verbindung abgelehnt: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The IMAP server did not greet with OK: %1</source>
        <translation>Der IMAP-Server hat nicht mit OK begrüßt: %1</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>The IMAP server sent more than %1 bytes in reply to %2.</source>
        <translation>Der IMAP-Server hat als Antwort auf %2 mehr als %1 Bytes gesendet.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The IMAP server ended the session during %1: %2</source>
        <translation>Der IMAP-Server hat die Sitzung während %1 beendet: %2</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The IMAP server sent an unexpected continuation request during %1: %2</source>
        <translation>Der IMAP-Server hat während %1 eine unerwartete Fortsetzungsanforderung gesendet: %2</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The IMAP server refused %1: %2</source>
        <translation>Der IMAP-Server hat %1 abgelehnt: %2</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The IMAP server sent a reply this client does not understand: %1</source>
        <translation>Der IMAP-Server hat eine Antwort gesendet, die dieses Programm nicht versteht: %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The user name can only hold ASCII characters (no line breaks) for IMAP login.</source>
        <translation>Der Benutzername darf für die IMAP-Anmeldung nur ASCII-Zeichen enthalten (keine Zeilenumbrüche).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The password can only hold ASCII characters (no line breaks) for IMAP login.</source>
        <translation>Das Passwort darf für die IMAP-Anmeldung nur ASCII-Zeichen enthalten (keine Zeilenumbrüche).</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>The IMAP server opened INBOX read-only: %1</source>
        <translation>Der IMAP-Server hat INBOX nur zum Lesen geöffnet: %1</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>The IMAP server answered SEARCH without a SEARCH response.</source>
        <translation>Der IMAP-Server hat SEARCH ohne SEARCH-Antwort beantwortet.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Not a message sequence number: %1</source>
        <translation>Keine Nachrichtennummer: %1</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The IMAP server answered FETCH %1 without the message text.</source>
        <translation>Der IMAP-Server hat FETCH %1 ohne den Nachrichtentext beantwortet.</translation>
    </message>
</context>
<context>
    <name>ImapResponse</name>
    <message>
        <location filename="../src/mail/imap/imapresponse.cpp" line="+127"/>
        <source>The server sent a reply longer than this client accepts.</source>
        <translation>Der Server hat eine Antwort gesendet, die länger ist, als dieses Programm annimmt.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The server announced %1 bytes, more than the %2 bytes this client accepts.</source>
        <translation>Der Server hat %1 Bytes angekündigt, mehr als die %2 Bytes, die dieses Programm annimmt.</translation>
    </message>
    <message>
        <location line="+140"/>
        <source>The IMAP server sent a SEARCH response that is not a list of numbers: %1</source>
        <translation>Der IMAP-Server hat eine SEARCH-Antwort gesendet, die keine Liste von Zahlen ist: %1</translation>
    </message>
</context>
<context>
    <name>LineChannel</name>
    <message>
        <location filename="../src/mail/wire/linechannel.cpp" line="+35"/>
        <source>The server closed the connection.</source>
        <translation>Der Server hat die Verbindung geschlossen.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The connection stopped answering: nothing came from the server for %1 seconds.</source>
        <translation>Die Verbindung antwortet nicht mehr: %1 Sekunden lang kam nichts vom Server.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The connection stopped answering: the server took no data for %1 seconds.</source>
        <translation>Die Verbindung antwortet nicht mehr: Der Server hat %1 Sekunden lang keine Daten angenommen.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The server sent a line longer than %1 bytes.</source>
        <translation>Der Server hat eine Zeile gesendet, die länger als %1 Bytes ist.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Not enough memory for %1 bytes from the server.</source>
        <translation>Nicht genug Speicher für %1 Bytes vom Server.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Could not send to the server: %1</source>
        <translation>Senden an den Server fehlgeschlagen: %1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>The connection was too slow: less than %1 KiB a second came from the server over %2 seconds.</source>
        <translation>Die Verbindung war zu langsam: %2 Sekunden lang kamen weniger als %1 KiB pro Sekunde vom Server.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The connection was too slow: less than %1 KiB a second went to the server over %2 seconds.</source>
        <translation>Die Verbindung war zu langsam: %2 Sekunden lang gingen weniger als %1 KiB pro Sekunde an den Server.</translation>
    </message>
    <message>
        <location line="+231"/>
        <source>The server&apos;s reply did not come whole within %1 seconds.</source>
        <translation>Die Antwort des Servers kam nicht innerhalb von %1 Sekunden vollständig an.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>The server announced %1 bytes, more than the %2 bytes this client accepts.</source>
        <translation>Der Server hat %1 Bytes angekündigt, mehr als die %2 Bytes, die dieses Programm annimmt.</translation>
    </message>
</context>
<context>
    <name>MailSocket</name>
    <message>
        <location filename="../src/mail/wire/mailsocket.cpp" line="+47"/>
        <source>Could not connect to %1 port %2: %3</source>
        <translation>Verbindung zu %1, Port %2 fehlgeschlagen: %3</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>no answer within %1 s</source>
        <translation>keine Antwort innerhalb von %1 s</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>TLS with %1 failed: %2</source>
        <translation>TLS mit %1 fehlgeschlagen: %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <location filename="../src/app/mainwindow.cpp" line="+21"/>
        <source>Zorva HQ</source>
        <translation>Zorva HQ</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Notebook</source>
        <translation>Notizbuch</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pathwick</source>
        <translation>Pathwick</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Patches</source>
        <translation>Änderungen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Credits</source>
        <translation>Mitwirkende</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>SmtpClient</name>
    <message>
        <location filename="../src/mail/smtp/smtpclient.cpp" line="+174"/>
        <source>The server at %1 did not accept the connection</source>
        <translation>Der Server %1 hat die Verbindung nicht angenommen</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The server refused EHLO</source>
        <translation>Der Server hat EHLO abgelehnt</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The server does not offer STARTTLS, so the connection cannot be encrypted. Nothing was sent.</source>
        <translation>Der Server bietet kein STARTTLS an, daher kann die Verbindung nicht verschlüsselt werden. Es wurde nichts gesendet.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The server refused STARTTLS</source>
        <translation>Der Server hat STARTTLS abgelehnt</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The server sent unexpected data before the encryption began.</source>
        <translation>Der Server hat vor Beginn der Verschlüsselung unerwartete Daten gesendet.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>The user name and the password may hold ASCII characters only.</source>
        <translation>Benutzername und Passwort dürfen nur ASCII-Zeichen enthalten.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>The server does not offer a login (AUTH).</source>
        <translation>Der Server bietet keine Anmeldung (AUTH) an.</translation>
    </message>
    <message>
        <location line="+18"/>
        <location line="+13"/>
        <source>The server refused the login</source>
        <translation>Der Server hat die Anmeldung abgelehnt</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>The server offers none of the login methods CRAM-MD5, PLAIN and LOGIN (it offers: %1).</source>
        <translation>Der Server bietet keines der Anmeldeverfahren CRAM-MD5, PLAIN und LOGIN an (er bietet: %1).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>none</source>
        <translation>keines</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>The message has no recipient.</source>
        <translation>Die Nachricht hat keinen Empfänger.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>The server refused the sender &lt;%1&gt;</source>
        <translation>Der Server hat den Absender &lt;%1&gt; abgelehnt</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>&lt;%1&gt;: %2</source>
        <translation>&lt;%1&gt;: %2</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The server refused every recipient: %1</source>
        <translation>Der Server hat alle Empfänger abgelehnt: %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The server refused DATA</source>
        <translation>Der Server hat DATA abgelehnt</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>%1 The whole message was handed to the network, but this computer cannot tell whether all of it reached the server, and the server did not confirm it: whether it arrived is unknown. Check with the recipients before sending it again.</source>
        <translation>%1 Die ganze Nachricht wurde an das Netz übergeben, aber dieser Rechner kann nicht feststellen, ob sie vollständig beim Server angekommen ist, und der Server hat sie nicht bestätigt: Ob sie angekommen ist, ist unbekannt. Fragen Sie bei den Empfängern nach, bevor Sie sie noch einmal senden.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>%1 The whole message left this computer, but the server did not confirm it: whether it arrived is unknown. Check with the recipients before sending it again.</source>
        <translation>%1 Die ganze Nachricht hat diesen Rechner verlassen, aber der Server hat sie nicht bestätigt: Ob sie angekommen ist, ist unbekannt. Fragen Sie bei den Empfängern nach, bevor Sie sie noch einmal senden.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>The server did not accept the message</source>
        <translation>Der Server hat die Nachricht nicht angenommen</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>The address &quot;%1&quot; holds non-ASCII characters; it cannot be sent.</source>
        <translation>Die Adresse „%1“ enthält Nicht-ASCII-Zeichen; an sie kann nicht gesendet werden.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The address &quot;%1&quot; is not a valid address.</source>
        <translation>Die Adresse „%1“ ist keine gültige Adresse.</translation>
    </message>
</context>
<context>
    <name>SmtpReply</name>
    <message>
        <location filename="../src/mail/smtp/smtpreply.cpp" line="+44"/>
        <source>The server sent a malformed reply: &quot;%1&quot;</source>
        <translation>Der Server hat eine fehlerhafte Antwort gesendet: „%1“</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>The server sent a malformed reply: the codes of its lines differ (%1, %2).</source>
        <translation>Der Server hat eine fehlerhafte Antwort gesendet: Die Codes ihrer Zeilen unterscheiden sich (%1, %2).</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>The server sent a reply of more than %1 lines.</source>
        <translation>Der Server hat eine Antwort mit mehr als %1 Zeilen gesendet.</translation>
    </message>
</context>
<context>
    <name>TextEncoding</name>
    <message>
        <location filename="../src/notebook/textencoding.cpp" line="+109"/>
        <source>offset %1 (line %2, column %3)</source>
        <translation>Position %1 (Zeile %2, Spalte %3)</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>the content is not valid in the %1 encoding</source>
        <translation>der Inhalt ist in der Kodierung %1 nicht gültig</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>it cannot begin a character</source>
        <translation>es kann kein Zeichen beginnen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>the bytes after it do not complete a character</source>
        <translation>die Bytes danach vervollständigen kein Zeichen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>the file ends inside the character it begins</source>
        <translation>die Datei endet innerhalb des Zeichens, das es beginnt</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>the encoding does not define it</source>
        <translation>die Kodierung definiert es nicht</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>byte %1 at %2 is not valid in the %3 encoding: %4</source>
        <translation>Byte %1 an %2 ist in der Kodierung %3 nicht gültig: %4</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>the text cannot be represented in the %1 encoding</source>
        <translation>der Text kann in der Kodierung %1 nicht dargestellt werden</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>the character %1 at line %2, column %3 cannot be represented in the %4 encoding</source>
        <translation>das Zeichen %1 in Zeile %2, Spalte %3 kann in der Kodierung %4 nicht dargestellt werden</translation>
    </message>
</context>
<context>
    <name>TextFile</name>
    <message>
        <location filename="../src/notebook/textfile.cpp" line="+97"/>
        <source>%1 (errno %2)</source>
        <translation>%1 (errno %2)</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>a FIFO (named pipe)</source>
        <translation>ein FIFO (benannte Pipe)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>a character device</source>
        <translation>ein zeichenorientiertes Gerät</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>a block device</source>
        <translation>ein blockorientiertes Gerät</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>not a plain file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>it is %1, not a regular file</source>
        <translation>es ist %1, keine gewöhnliche Datei</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>where its link leads cannot be read back (%1)</source>
        <translation>das Ziel ihrer Verknüpfung kann nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>the file its link leads to was moved or removed meanwhile</source>
        <translation>die Datei, auf die ihre Verknüpfung zeigt, wurde inzwischen verschoben oder entfernt</translation>
    </message>
    <message>
        <location line="+58"/>
        <source>another program (such as a file server) holds a lease on the file and did not give it up within %1 seconds</source>
        <translation>ein anderes Programm (etwa ein Dateiserver) hält die Datei reserviert (Lease) und hat sie nicht innerhalb von %1 Sekunden freigegeben</translation>
    </message>
    <message>
        <location line="+250"/>
        <source>an earlier save of it was cut off before its text could take the file&apos;s place; that text, which the file does not hold, is kept in %1</source>
        <translation>ein früheres Speichern wurde abgebrochen, bevor sein Text an die Stelle der Datei treten konnte; dieser Text, den die Datei nicht enthält, liegt in %1</translation>
    </message>
    <message>
        <location line="+77"/>
        <source>its directory could not be written to the disk (%1): should the system stop before it writes the directory, the file may hold its former text again</source>
        <translation>ihr Verzeichnis konnte nicht auf den Datenträger geschrieben werden (%1): Hält das System an, bevor es das Verzeichnis schreibt, kann die Datei wieder ihren bisherigen Text enthalten</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>its directory could not be written to the disk (%1): should the system stop before it writes the directory, the file may be missing</source>
        <translation>ihr Verzeichnis konnte nicht auf den Datenträger geschrieben werden (%1): Hält das System an, bevor es das Verzeichnis schreibt, kann die Datei fehlen</translation>
    </message>
    <message>
        <location line="+206"/>
        <source>%1 is another user&apos;s, so no cache directory is made or used there</source>
        <translation>%1 gehört einem anderen Benutzer, daher wird dort kein Zwischenspeicher-Verzeichnis angelegt oder benutzt</translation>
    </message>
    <message>
        <location line="+108"/>
        <source>%1, and to write it in place instead no copy of the former content could be made (%2); the file was left as it was</source>
        <translation>%1, und um sie stattdessen direkt zu überschreiben, konnte vom bisherigen Inhalt keine Kopie angelegt werden (%2); die Datei blieb unverändert</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>no copy of the former content could be made (%1), so the file was left as it was</source>
        <translation>vom bisherigen Inhalt konnte keine Kopie angelegt werden (%1), daher blieb die Datei unverändert</translation>
    </message>
    <message>
        <location line="-453"/>
        <source>%1 (a copy of %2)</source>
        <translation>%1 (eine Kopie von %2)</translation>
    </message>
    <message>
        <location line="+483"/>
        <source>another program holds a lock on the file and did not release it within %1 seconds; the file was left as it was</source>
        <translation>ein anderes Programm hält eine Sperre auf der Datei und hat sie nicht innerhalb von %1 Sekunden freigegeben; die Datei blieb unverändert</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>%1; the file was changed by another program meanwhile, so the former content was not written back and is kept in %2</source>
        <translation>%1; die Datei wurde inzwischen von einem anderen Programm geändert, daher wurde der bisherige Inhalt nicht zurückgeschrieben und liegt in %2</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>%1; the former content could not be written back (%2) and is kept in %3</source>
        <translation>%1; der bisherige Inhalt konnte nicht zurückgeschrieben werden (%2) und liegt in %3</translation>
    </message>
    <message>
        <location line="+92"/>
        <source>it can be written but not read, and its former content must be copied before it is written in place</source>
        <translation>sie kann geschrieben, aber nicht gelesen werden, und ihr bisheriger Inhalt muss kopiert werden, bevor sie überschrieben wird</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>the file is too large to edit (%1 bytes; at most %2 bytes can be opened)</source>
        <translation>die Datei ist zu groß zum Bearbeiten (%1 Bytes; höchstens %2 Bytes können geöffnet werden)</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>reading it would wait for data that may never come, so it is not opened</source>
        <translation>beim Lesen würde auf Daten gewartet, die vielleicht nie kommen, daher wird sie nicht geöffnet</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Cannot open %1: %2</source>
        <translation>%1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Cannot save %1: %2</source>
        <translation>%1 kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1 was saved, but %2</source>
        <translation>%1 wurde gespeichert, aber %2</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>another program holds a lock on the file and did not release it within %1 seconds</source>
        <translation>ein anderes Programm hält eine Sperre auf der Datei und hat sie nicht innerhalb von %1 Sekunden freigegeben</translation>
    </message>
    <message>
        <location line="+11"/>
        <location line="+7"/>
        <source>not enough memory to hold the text</source>
        <translation>nicht genug Speicher für den Text</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>not enough memory to encode the text</source>
        <translation>nicht genug Speicher zum Kodieren des Textes</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>not enough memory</source>
        <translation>nicht genug Speicher</translation>
    </message>
</context>
<context>
    <name>ZorvaMail</name>
    <message>
        <location filename="../src/mail/window/zorvamail.cpp" line="+98"/>
        <source>An unexpected failure ended the operation.</source>
        <translation>Ein unerwarteter Fehler hat den Vorgang beendet.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Zorva - Mail Client</source>
        <translation>Zorva - E-Mail-Programm</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Imap Server</source>
        <translation>IMAP-Server</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Imap server (imap.gmail.com)</source>
        <translation>IMAP-Server (imap.gmail.com)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>IMAP server</source>
        <translation>IMAP-Server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Load Inbox</source>
        <translation>Posteingang laden</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+2"/>
        <source>Inbox</source>
        <translation>Posteingang</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+3"/>
        <location line="+25"/>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>smtpserver</source>
        <translation>SMTP-Server</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Smtp server (smtp.gmail.com)</source>
        <translation>SMTP-Server (smtp.gmail.com)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>SMTP server</source>
        <translation>SMTP-Server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>From (your email)</source>
        <translation>Von (Ihre E-Mail-Adresse)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Email password / app password</source>
        <translation>E-Mail-Passwort / App-Passwort</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>To</source>
        <translation>An</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Subject</source>
        <translation>Betreff</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Write your message...</source>
        <translation>Schreiben Sie Ihre Nachricht...</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Message to send</source>
        <translation>Zu sendende Nachricht</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Send Email</source>
        <translation>E-Mail senden</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>No IMAP server given: enter the host name of your IMAP server.</source>
        <translation>Kein IMAP-Server angegeben: Geben Sie den Hostnamen Ihres IMAP-Servers ein.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>(Unknown)</source>
        <translation>(Unbekannt)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>(No Subject)</source>
        <translation>(Kein Betreff)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Not enough memory to hold the messages of this inbox.</source>
        <translation>Nicht genug Speicher für die Nachrichten dieses Posteingangs.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+18"/>
        <source>Inbox Error</source>
        <translation>Fehler im Posteingang</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Not enough memory to show this message.</source>
        <translation>Nicht genug Speicher, um diese Nachricht anzuzeigen.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>No SMTP server given: type the host name of your mail server into the smtpserver field.</source>
        <translation>Kein SMTP-Server angegeben: Geben Sie den Hostnamen Ihres Mailservers in das Feld „SMTP-Server“ ein.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Not enough memory to send this message.</source>
        <translation>Nicht genug Speicher, um diese Nachricht zu senden.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Email sent successfully!</source>
        <translation>E-Mail erfolgreich gesendet!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>ZorvaNoteBook</name>
    <message>
        <location filename="../src/notebook/zorvanotebook.cpp" line="+37"/>
        <source>Text documents (*.txt)</source>
        <translation>Textdokumente (*.txt)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+15"/>
        <source>More</source>
        <extracomment>The name of the button that shows a tool bar&apos;s actions that do not fit</extracomment>
        <translation>Mehr</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+61"/>
        <source>Open file</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <location line="-60"/>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Save current page</source>
        <translation>Aktuelle Seite speichern</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Save current page to specified file</source>
        <translation>Aktuelle Seite in einer gewählten Datei speichern</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Print current page</source>
        <translation>Aktuelle Seite drucken</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Undo last change</source>
        <translation>Letzte Änderung rückgängig machen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Redo last change</source>
        <translation>Rückgängig gemachte Änderung wiederholen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Cut selected text</source>
        <translation>Markierten Text ausschneiden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Copy selected text</source>
        <translation>Markierten Text kopieren</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Paste from clipboard</source>
        <translation>Aus der Zwischenablage einfügen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Select all</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Select all text</source>
        <translation>Den ganzen Text auswählen</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Wrap text to window</source>
        <translation>Zeilen am Fensterrand umbrechen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Check to wrap text to window</source>
        <translation>Einschalten, um die Zeilen am Fensterrand umzubrechen</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Save file</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>not enough memory</source>
        <translation>nicht genug Speicher</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 - Zorva Notebook</source>
        <translation>%1 - Zorva Notizbuch</translation>
    </message>
</context>
<context>
    <name>Zorvapathwick</name>
    <message>
        <location filename="../src/browser/zorvapathwick.cpp" line="+46"/>
        <source>Navigation</source>
        <extracomment>The name a screen reader reads for the browser&apos;s tool bar (back, forward, reload, mail, address)</extracomment>
        <translation>Navigation</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>More</source>
        <extracomment>The name of the button that shows a tool bar&apos;s actions that do not fit</extracomment>
        <translation>Mehr</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>←</source>
        <extracomment>The back button&apos;s glyph</extracomment>
        <translation>←</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>→</source>
        <extracomment>The forward button&apos;s glyph</extracomment>
        <translation>→</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Forward</source>
        <translation>Vor</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>↻</source>
        <extracomment>The reload button&apos;s glyph</extracomment>
        <translation>↻</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>✉</source>
        <extracomment>The mail button&apos;s glyph</extracomment>
        <translation>✉</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Open mail</source>
        <translation>E-Mail öffnen</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pathwick Homepage</source>
        <translation>Pathwick-Startseite</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Close tab</source>
        <extracomment>The name a screen reader speaks for a tab&apos;s close button</extracomment>
        <translation>Tab schließen</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>%1 - Zorva Pathwick</source>
        <extracomment>The window title; %1 is the title of the page shown</extracomment>
        <translation>%1 - Zorva Pathwick</translation>
    </message>
    <message>
        <location filename="../src/browser/zorvapathwick.h" line="+39"/>
        <source>Blank</source>
        <extracomment>The label of a new tab until its page has a title</extracomment>
        <translation>Leere Seite</translation>
    </message>
</context>
<context>
    <name>creditsWindow</name>
    <message>
        <location filename="../src/app/infowindows.cpp" line="+14"/>
        <source>CEO: Ambrel
Developer: Ambrel
Advertisement/Media: Ambrel

Version: 4
</source>
        <translation>Geschäftsführung: Ambrel
Entwicklung: Ambrel
Werbung/Medien: Ambrel

Version: 4
</translation>
    </message>
    <message>
        <location line="+75"/>
        <source>Zorva HQ - Credits</source>
        <translation>Zorva HQ - Mitwirkende</translation>
    </message>
</context>
<context>
    <name>patchesWindow</name>
    <message>
        <location line="-68"/>
        <source>Version: 4

Bug Fixes:
- http/https bug fixed

Changed:
- New tabs added to Pathwick</source>
        <translation>Version: 4

Fehlerbehebungen:
- http/https-Fehler behoben

Geändert:
- Neue Tabs in Pathwick</translation>
    </message>
    <message>
        <location line="+73"/>
        <source>Zorva HQ - Patches</source>
        <translation>Zorva HQ - Änderungen</translation>
    </message>
</context>
</TS>
