<?php
// A form whose answer is written as sites write theirs: in the page's own charset, with
// entities, a ticket number, or a message above a fresh copy of the form ("?answer=NAME").
$answer = $_GET['answer'] ?? 'plain';
$form = '<form method=post action="?answer=' . htmlspecialchars($answer) . '">'
      . '<input name=padurl><input type=submit value=Send></form>';
if ($_SERVER['REQUEST_METHOD'] !== 'POST') {
    header('Content-Type: text/html; charset=utf-8');
    echo "<html><head><title>Submit PAD - Shareware Hub</title></head><body>"
       . "<h1>Submit your program</h1>$form<p>Shareware Hub</p></body></html>";
    exit;
}
switch ($answer) {
case 'cp1251':
    // "Программа добавлена в очередь" in windows-1251, declared by the header only.
    header('Content-Type: text/html; charset=windows-1251');
    echo "<html><body><p>\xcf\xf0\xee\xe3\xf0\xe0\xec\xec\xe0   \xe4\xee\xe1\xe0\xe2\xeb\xe5\xed\xe0\n"
       . "\xe2 \xee\xf7\xe5\xf0\xe5\xe4\xfc</p></body></html>";
    break;
case 'latin1':
    // "Merci, votre logiciel a été ajouté", declared by a meta element alone.
    ini_set('default_charset', '');
    header('Content-Type: text/html');
    echo "<html><head><meta charset=iso-8859-1></head><body><div class=ok>Merci, votre "
       . "logiciel a \xe9t\xe9 ajout\xe9</div></body></html>";
    break;
case 'entity':
    header('Content-Type: text/html; charset=utf-8');
    echo "<html><body><p>Accepted &ndash; your PAD file is queued</p></body></html>";
    break;
case 'ticket':
    header('Content-Type: text/html; charset=utf-8');
    echo '<html><body><p>OK ' . random_int(1000, 9999) . ' indexed</p></body></html>';
    break;
case 'above-form':
    header('Content-Type: text/html; charset=utf-8');
    echo "<html><head><title>Submit</title></head><body><p class=notice>PAD file queued</p>"
       . "<h1>Submit another program</h1>$form</body></html>";
    break;
case 'must-agree':
    // The form again, its reasons in plain paragraphs beside it, no message box.
    header('Content-Type: text/html; charset=utf-8');
    echo "<html><head><title>Submit PAD - Shareware Hub</title></head><body>"
       . "<h1>Submit your program</h1><p>Please select a category. You must agree to the terms.</p>"
       . "$form<p>Shareware Hub</p></body></html>";
    break;
case 'form-again':
    header('Content-Type: text/html; charset=utf-8');
    echo "<html><head><title>Submit</title></head><body><p class=error>Please try again</p>"
       . "$form</body></html>";
    break;
}
